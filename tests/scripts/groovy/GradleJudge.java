// Reads Gradle build scripts with Groovy's own parser, syntax only (nothing in them is
// run), and says of each what the Android tests need to know: whether it parses, its
// top-level statements, Gradle's two rules for them, whether the OneSignal SDK, the
// plug-in's classpath and the applied plug-in are there as code, and the script as the
// parser understood it (comments gone), so that two scripts can be compared.
//
// Input: one path a line on standard input. Output: one JSON object a line, in order.
import groovy.inspect.swingui.AstNodeToScriptAdapter;
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.nio.charset.StandardCharsets;
import java.nio.file.Files;
import java.nio.file.Paths;
import java.util.ArrayList;
import java.util.List;
import org.codehaus.groovy.ast.CodeVisitorSupport;
import org.codehaus.groovy.ast.ModuleNode;
import org.codehaus.groovy.ast.expr.ArgumentListExpression;
import org.codehaus.groovy.ast.expr.ClosureExpression;
import org.codehaus.groovy.ast.expr.ConstantExpression;
import org.codehaus.groovy.ast.expr.Expression;
import org.codehaus.groovy.ast.expr.MapEntryExpression;
import org.codehaus.groovy.ast.expr.MapExpression;
import org.codehaus.groovy.ast.expr.MethodCallExpression;
import org.codehaus.groovy.ast.expr.TupleExpression;
import org.codehaus.groovy.ast.stmt.ExpressionStatement;
import org.codehaus.groovy.ast.stmt.Statement;
import org.codehaus.groovy.control.CompilationFailedException;
import org.codehaus.groovy.control.CompilationUnit;
import org.codehaus.groovy.control.Phases;

public class GradleJudge {
  static final String SDK = "com.onesignal:OneSignal";
  static final String CLASSPATH = "gradle.plugin.com.onesignal:onesignal-gradle-plugin";
  static final String PLUGIN = "com.onesignal.androidsdk.onesignal-gradle-plugin";

  public static void main(String[] args) throws Exception {
    BufferedReader in =
        new BufferedReader(new InputStreamReader(System.in, StandardCharsets.UTF_8));
    for (String path; (path = in.readLine()) != null; ) {
      if (path.isEmpty()) continue;
      System.out.println(judge(path));
      System.out.flush();
    }
  }

  static String judge(String path) throws Exception {
    String text = new String(Files.readAllBytes(Paths.get(path)), StandardCharsets.UTF_8);
    if (text.startsWith("\uFEFF")) text = text.substring(1);
    CompilationUnit unit = new CompilationUnit();
    unit.addSource("build.gradle", text);
    StringBuilder out = new StringBuilder("{\"path\": ").append(quote(path));
    try {
      unit.compile(Phases.CONVERSION);
    } catch (CompilationFailedException e) {
      return out.append(", \"parsed\": false, \"error\": ")
          .append(quote(e.getMessage().trim()))
          .append("}")
          .toString();
    }
    ModuleNode module = unit.getAST().getModules().get(0);
    List<String> top = new ArrayList<>();
    boolean[] found = new boolean[3];  // SDK, classpath, applied
    for (Statement s : module.getStatementBlock().getStatements()) {
      String block = blockName(s);
      top.add(block == null ? "other" : block);
      MethodCallExpression call = call(s);
      if (call == null) continue;
      String name = call.getMethodAsString();
      if ("apply".equals(name) && appliesPlugin(call)) found[2] = true;
      if ("dependencies".equals(block) && calls(call, "implementation", SDK)) found[0] = true;
      if ("buildscript".equals(block) && calls(call, "classpath", CLASSPATH)) found[1] = true;
      if ("plugins".equals(block) && calls(call, "id", PLUGIN)) found[2] = true;
    }
    String rule = "ok";
    boolean seenPlugins = false;
    for (int i = 0; i < top.size() && rule.equals("ok"); i++) {
      if (top.get(i).equals("plugins")) {
        for (int j = 0; j < i; j++) {
          if (!top.get(j).equals("buildscript") && !top.get(j).equals("plugins")) {
            rule = "only buildscript {} and other plugins {} script blocks are allowed before"
                + " plugins {} blocks, no other statements are allowed";
          }
        }
        seenPlugins = true;
      } else if (top.get(i).equals("buildscript") && seenPlugins) {
        rule = "all buildscript {} blocks must appear before any plugins {} blocks in the script";
      }
    }
    String ast;
    try {
      ast = new AstNodeToScriptAdapter()
                .compileToScript(text, Phases.CONVERSION)
                .replaceAll("script[0-9]+", "script");
    } catch (Exception e) {
      ast = "(not shown: " + e + ")";
    }
    out.append(", \"parsed\": true, \"top\": [");
    for (int i = 0; i < top.size(); i++) out.append(i > 0 ? ", " : "").append(quote(top.get(i)));
    out.append("], \"rule\": ").append(quote(rule));
    out.append(", \"sdk\": ").append(found[0]);
    out.append(", \"classpath\": ").append(found[1]);
    out.append(", \"applied\": ").append(found[2]);
    out.append(", \"ast\": ").append(quote(ast)).append("}");
    return out.toString();
  }

  static MethodCallExpression call(Statement s) {
    if (!(s instanceof ExpressionStatement)) return null;
    Expression e = ((ExpressionStatement) s).getExpression();
    return e instanceof MethodCallExpression ? (MethodCallExpression) e : null;
  }

  // "name { ... }": a call on the script itself whose one argument is a closure.
  static String blockName(Statement s) {
    MethodCallExpression call = call(s);
    if (call == null || !call.isImplicitThis()) return null;
    Expression args = call.getArguments();
    if (!(args instanceof ArgumentListExpression)) return null;
    List<Expression> list = ((ArgumentListExpression) args).getExpressions();
    if (list.size() != 1 || !(list.get(0) instanceof ClosureExpression)) return null;
    return call.getMethodAsString();
  }

  static boolean appliesPlugin(MethodCallExpression call) {
    if (!(call.getArguments() instanceof TupleExpression)) return false;
    for (Expression e : ((TupleExpression) call.getArguments()).getExpressions()) {
      if (!(e instanceof MapExpression)) continue;
      for (MapEntryExpression entry : ((MapExpression) e).getMapEntryExpressions()) {
        if (constant(entry.getKeyExpression()).equals("plugin")
            && constant(entry.getValueExpression()).startsWith(PLUGIN)) {
          return true;
        }
      }
    }
    return false;
  }

  // Whether a call `name` whose first argument is a string beginning with `prefix`
  // stands anywhere inside `within`.
  static boolean calls(MethodCallExpression within, String name, String prefix) {
    boolean[] seen = {false};
    within.visit(new CodeVisitorSupport() {
      @Override
      public void visitMethodCallExpression(MethodCallExpression call) {
        if (name.equals(call.getMethodAsString())
            && call.getArguments() instanceof TupleExpression) {
          List<Expression> list = ((TupleExpression) call.getArguments()).getExpressions();
          if (!list.isEmpty() && constant(list.get(0)).startsWith(prefix)) seen[0] = true;
        }
        super.visitMethodCallExpression(call);
      }
    });
    return seen[0];
  }

  static String constant(Expression e) {
    return e instanceof ConstantExpression && ((ConstantExpression) e).getValue() instanceof String
        ? (String) ((ConstantExpression) e).getValue()
        : "";
  }

  static String quote(String s) {
    StringBuilder b = new StringBuilder("\"");
    for (char c : s.toCharArray()) {
      if (c == '"' || c == '\\') {
        b.append('\\').append(c);
      } else if (c < 0x20) {
        b.append(String.format("\\u%04x", (int) c));
      } else {
        b.append(c);
      }
    }
    return b.append('"').toString();
  }
}
