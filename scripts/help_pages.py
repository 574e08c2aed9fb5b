#!/usr/bin/env python3
"""Generates the user documentation of the release from the description document.

    help_pages.py DOCUMENT GUIDE OUT_FOLDER [VERSION]

Reads DOCUMENT (resources/Tidewire.json) the way the library reads it (comments removed
by the same rules, the first member of a name wins, the default language object) and
GUIDE, the hand-written part of the user guide; VERSION, when given, is named in the
titles. Writes into OUT_FOLDER:

  help/            the HTML help project: one page per action, condition, expression
                   and property, an overview page made from GUIDE, the table of contents
                   (toc.hhc), the keyword index (index.hhk) and the project (Tidewire.hhp)
  README.txt       GUIDE followed by the reference of every action, condition,
                   expression and property
  help-path.txt    the help file's path that the library gives the editor ("Help")
  pages.txt        every HTML page of the help project, one a line
  model.json       what the pages say, for comparing with what the library shows

Everything is generated in a fixed order, so the same document gives the same bytes.
"""

import html
import json
import os
import re
import sys


class DocumentError(Exception):
    pass


# --- Reading the document as the library does --------------------------------------

def strip_comments(text):
    """Removes // and /* */ comments outside quoted strings; line ends stay."""
    out = []
    i, n = 0, len(text)
    line = 0
    in_string = False
    while i < n:
        c = text[i]
        nxt = text[i + 1] if i + 1 < n else ""
        if c == "\n":
            line += 1
            out.append(c)
        elif c == '"':
            backslashes = 0
            while i - 1 - backslashes >= 0 and text[i - 1 - backslashes] == "\\":
                backslashes += 1
            if backslashes % 2 == 0:
                in_string = not in_string
            out.append(c)
        elif c == "/" and not in_string and nxt == "/":
            end = text.find("\n", i)
            if end < 0:
                raise DocumentError(
                    f"line {line + 1}: a // comment without a line end after it")
            line += 1
            out.append("\r\n")
            i = end
        elif c == "/" and not in_string and nxt == "*":
            end = text.find("*/", i + 1)
            if end < 0:
                raise DocumentError(f"line {line + 1}: a /* comment that is never closed")
            line += text.count("\n", i, end)
            out.append("\n" * text.count("\n", i, end))
            i = end + 1
        else:
            out.append(c)
        i += 1
    return "".join(out)


def first_member_wins(pairs):
    result = {}
    for key, value in pairs:
        result.setdefault(key, value)
    return result


def load_document(path):
    with open(path, "rb") as f:
        raw = f.read()
    try:
        text = raw.decode("utf-8")
    except UnicodeDecodeError as e:
        raise DocumentError(f"not UTF-8 text ({e})")
    try:
        return json.loads(strip_comments(text), object_pairs_hook=first_member_wins)
    except json.JSONDecodeError as e:
        raise DocumentError(f"not valid JSON after comment removal: {e}")


def text_of(value):
    return value if isinstance(value, str) else ""


def list_of(value):
    return value if isinstance(value, list) else []


def object_of(value):
    return value if isinstance(value, dict) else {}


def default_language(root):
    """The first language object whose "About" has a text "Name"."""
    if not isinstance(root, dict):
        raise DocumentError("the root is not an object")
    for name, value in root.items():
        if isinstance(value, dict) and isinstance(object_of(value.get("About")).get("Name"), str):
            return name, value
    raise DocumentError('no language object with an "About" "Name" text')


def menu_texts(menu, found=None):
    """Number -> menu text for every item of a menu array, submenus included."""
    found = {} if found is None else found
    for element in list_of(menu):
        if not isinstance(element, list) or not element:
            continue
        if isinstance(element[0], str):
            for sub in element[1:]:
                menu_texts([sub], found)
        elif isinstance(element[0], int) and not isinstance(element[0], bool) and len(element) > 1:
            found.setdefault(element[0], text_of(element[1]))
    return found


# --- The model the pages and the reference are written from ------------------------

KINDS = [
    # key, menu key, singular, plural, file stem
    ("Actions", "ActionMenu", "Action", "Actions", "action"),
    ("Conditions", "ConditionMenu", "Condition", "Conditions", "condition"),
    ("Expressions", "ExpressionMenu", "Expression", "Expressions", "expression"),
]

PARAMETER_WORDS = {
    "text": "text", "string": "text", "integer": "whole number",
    "unsigned integer": "whole number (not negative)", "float": "number",
    "filename": "file name", "file": "file name", "object": "object",
    "colour": "colour", "color": "colour", "position": "position",
}

RETURN_WORDS = {
    "text": "text", "string": "text", "integer": "whole number", "short": "whole number",
    "unsigned integer": "whole number", "float": "number",
}


def describe_type(name, words):
    word = words.get(name.lower())
    return f"{word} ({name})" if word and word.lower() != name.lower() else (name or "not given")


def build_model(root):
    language_name, language = default_language(root)
    about = object_of(language.get("About"))
    model = {
        "language": language_name,
        "about": {k: text_of(about.get(k)) for k in
                  ("Name", "Author", "Copyright", "Comment", "Help", "URL")},
        "identifier": text_of(root.get("Identifier")),
        "kinds": [],
        "properties": [],
    }
    for key, menu_key, singular, plural, stem in KINDS:
        menu = menu_texts(language.get(menu_key))
        entries = []
        for number, ace in enumerate(list_of(language.get(key))):
            ace = object_of(ace)
            parameters = []
            for pair in list_of(ace.get("Parameters")):
                pair = list_of(pair)
                parameters.append((text_of(pair[0]) if pair else "",
                                   text_of(pair[1]) if len(pair) > 1 else ""))
            title = text_of(ace.get("Title"))
            entries.append({
                "number": number,
                "title": title,
                "name": menu.get(number) or title or f"{singular} {number}",
                "in_menu": number in menu,
                "parameters": parameters,
                "triggered": ace.get("Triggered") is True,
                "returns": text_of(ace.get("Returns")),
                "page": f"{stem}-{number:02d}.html",
            })
        model["kinds"].append({"key": key, "singular": singular, "plural": plural,
                               "entries": entries})
    for number, prop in enumerate(list_of(language.get("Properties"))):
        prop = object_of(prop)
        model["properties"].append({
            "number": number,
            "title": text_of(prop.get("Title")) or f"Property {number}",
            "type": text_of(prop.get("Type")),
            "info": text_of(prop.get("Info")),
            "default": prop.get("DefaultState"),
            "items": [text_of(i) for i in list_of(prop.get("Items"))],
            "page": f"property-{number:02d}.html",
        })
    return model


def default_text(value):
    if value is True:
        return "ticked"
    if value is False:
        return "not ticked"
    if value is None:
        return "none"
    if isinstance(value, str):
        return f'"{value}"'
    return json.dumps(value, ensure_ascii=False)


def event_text(entry):
    """The event editor's text with the parameters named in place of %0, %1, ..."""
    def name(match):
        i = int(match.group(1))
        params = entry["parameters"]
        return f"<{params[i][1] or params[i][0]}>" if i < len(params) else match.group(0)
    return re.sub(r"%(\d+)", name, entry["title"]).replace("%o", "<object>")


def summary(kind, entry):
    if kind["key"] == "Conditions":
        return ("Triggered condition: its event runs at the moment the notification event "
                "happens." if entry["triggered"] else
                "Evaluated condition: tested each time its event is read.")
    if kind["key"] == "Expressions":
        return (f"Keyword in the expression editor: {entry['title']}. Result: "
                f"{describe_type(entry['returns'], RETURN_WORDS)}.")
    return "Carried out when its event runs."


# --- The user guide: a small text format shared by README.txt and the overview page ---

def guide_blocks(text):
    """Splits the guide into ("h", level, text), ("p", text), ("ul", [items]), ("pre", text)."""
    blocks = []
    for chunk in re.split(r"\n\s*\n", text.strip("\n")):
        lines = chunk.split("\n")
        if lines[0].startswith("#"):
            marks = len(lines[0]) - len(lines[0].lstrip("#"))
            blocks.append(("h", marks, lines[0][marks:].strip()))
            lines = lines[1:]
            if not lines:
                continue
        if all(l.startswith("    ") for l in lines):
            blocks.append(("pre", "\n".join(l[4:] for l in lines)))
        elif lines[0].startswith("- "):
            items = []
            for l in lines:
                if l.startswith("- "):
                    items.append(l[2:].strip())
                else:
                    items[-1] += " " + l.strip()
            blocks.append(("ul", items))
        else:
            blocks.append(("p", " ".join(l.strip() for l in lines)))
    return blocks


def inline_html(text):
    """Escapes text and turns `code` spans into <code>."""
    parts = text.split("`")
    return "".join(f"<code>{esc(p)}</code>" if i % 2 else esc(p) for i, p in enumerate(parts))


def guide_html(text):
    out = []
    for block in guide_blocks(text):
        if block[0] == "h":
            level = min(block[1] + 1, 4)
            out.append(f"<h{level}>{inline_html(block[2])}</h{level}>")
        elif block[0] == "pre":
            out.append(f"<pre>{esc(block[1])}</pre>")
        elif block[0] == "ul":
            out.append("<ul>" + "".join(f"<li>{inline_html(i)}</li>" for i in block[1]) + "</ul>")
        else:
            out.append(f"<p>{inline_html(block[1])}</p>")
    return "\n".join(out)


# --- HTML ---------------------------------------------------------------------------

def esc(text):
    # HTML Help reads pages in the help file's code page: every character outside ASCII
    # is written as a character reference so that translated texts survive.
    return html.escape(text, quote=True).encode("ascii", "xmlcharrefreplace").decode("ascii")


STYLE = ("body{font-family:Segoe UI,Tahoma,sans-serif;font-size:10pt;margin:12px}"
         "h1{font-size:15pt}h2{font-size:12pt;margin-top:18px}"
         "table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:3px 8px;"
         "text-align:left;vertical-align:top}code,pre{font-family:Consolas,monospace}"
         "pre{background:#f4f4f4;padding:6px}.nav{font-size:9pt;color:#555}")


def page(title, body, object_name):
    return ("<!DOCTYPE html>\n<html>\n<head>\n"
            '<meta http-equiv="Content-Type" content="text/html; charset=us-ascii">\n'
            f"<title>{esc(title)}</title>\n<style>{STYLE}</style>\n</head>\n<body>\n"
            f'<p class="nav"><a href="index.html">{esc(object_name)}</a></p>\n'
            f"<h1>{esc(title)}</h1>\n{body}\n</body>\n</html>\n")


def table(header, rows):
    head = "<tr>" + "".join(f"<th>{esc(h)}</th>" for h in header) + "</tr>"
    return ("<table>" + head + "".join(
        "<tr>" + "".join(f"<td>{esc(c)}</td>" for c in row) + "</tr>" for row in rows) +
        "</table>")


def ace_page(model, kind, entry):
    name = model["about"]["Name"]
    body = [f"<p>{esc(summary(kind, entry))}</p>",
            f"<p>{esc(kind['singular'])} number {entry['number']}"
            + ("" if entry["in_menu"] else "; it is in no menu") + ".</p>"]
    if kind["key"] != "Expressions":
        body.append(f"<p>In the event list: <b>{esc(event_text(entry))}</b></p>")
    if entry["parameters"]:
        words = RETURN_WORDS if kind["key"] == "Expressions" else PARAMETER_WORDS
        body.append("<h2>Parameters</h2>")
        body.append(table(["#", "Asked for", "Type"], [
            (str(i + 1), d or "(no title)", describe_type(t, words))
            for i, (t, d) in enumerate(entry["parameters"])]))
    else:
        body.append("<p>No parameters.</p>")
    body.append("<h2>On Windows</h2><p>" + esc({
        "Actions": "This action does nothing in a Windows application.",
        "Conditions": "This condition is never true in a Windows application.",
        "Expressions": "This expression returns 0 in a Windows application.",
    }[kind["key"]]) + "</p>")
    return page(f"{kind['singular']}: {entry['name']}", "\n".join(body), name)


def property_page(model, prop):
    rows = [("Type", prop["type"] or "not given"), ("Default", default_text(prop["default"]))]
    if prop["items"]:
        rows.append(("Choices", ", ".join(prop["items"])))
    body = [f"<p>{esc(prop['info'])}</p>" if prop["info"] else "",
            table(["", ""], rows)]
    return page(f"Property: {prop['title']}", "\n".join(b for b in body if b),
                model["about"]["Name"])


def overview_page(model, guide):
    about = model["about"]
    body = [f"<p>{esc(about['Comment'])}</p>", guide_html(guide), "<h2>Reference</h2>"]
    for kind in model["kinds"]:
        body.append(f"<h3>{esc(kind['plural'])}</h3><ul>" + "".join(
            f'<li><a href="{e["page"]}">{esc(e["name"])}</a></li>' for e in kind["entries"])
            + "</ul>")
    body.append("<h3>Properties</h3><ul>" + "".join(
        f'<li><a href="{p["page"]}">{esc(p["title"])}</a></li>' for p in model["properties"])
        + "</ul>")
    body.append(f"<p>{esc(about['Copyright'])}. {esc(about['URL'])}</p>")
    return page(titled(model), "\n".join(body), about["Name"])


def titled(model):
    name = model["about"]["Name"]
    return f"{name} {model['version']}" if model.get("version") else name


def sitemap_item(name, local=None):
    params = f'<param name="Name" value="{esc(name)}">'
    if local:
        params += f'<param name="Local" value="{esc(local)}">'
    return f'<li><object type="text/sitemap">{params}</object>'


def contents(model):
    lines = ["<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">", "<html><body>", "<ul>",
             sitemap_item("Overview", "index.html")]
    for kind in model["kinds"]:
        lines.append(sitemap_item(kind["plural"]))
        lines.append("<ul>")
        lines += [sitemap_item(e["name"], e["page"]) for e in kind["entries"]]
        lines.append("</ul>")
    lines.append(sitemap_item("Properties"))
    lines.append("<ul>")
    lines += [sitemap_item(p["title"], p["page"]) for p in model["properties"]]
    lines += ["</ul>", "</ul>", "</body></html>", ""]
    return "\n".join(lines)


def keyword_index(model):
    keywords = [(e["name"], e["page"]) for k in model["kinds"] for e in k["entries"]]
    keywords += [(p["title"], p["page"]) for p in model["properties"]]
    lines = ["<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">", "<html><body>", "<ul>"]
    lines += [sitemap_item(name, local) for name, local in
              sorted(keywords, key=lambda k: (k[0].lower(), k[1]))]
    lines += ["</ul>", "</body></html>", ""]
    return "\n".join(lines)


def project(model, pages, chm_name):
    return "\n".join([
        "[OPTIONS]",
        f"Compiled file={chm_name}",
        "Contents file=toc.hhc",
        "Index file=index.hhk",
        # The compiler's binary index carries bytes that change from run to run; the
        # viewer reads the keyword index from index.hhk itself.
        "Binary Index=No",
        "Default topic=index.html",
        "Display compile progress=No",
        "Full-text search=No",
        f"Title={titled(model)} help",
        "Language=0x409 English (United States)",
        "",
        "[FILES]",
        *pages,
        "",
    ])


# --- README.txt ---------------------------------------------------------------------

def readme(model, guide):
    about = model["about"]
    out = [f"{titled(model)}: {about['Comment']}", "", guide.strip("\n"), "",
           "## Reference", "",
           "Generated from the description document inside the library; the help file",
           f"{about['Help']} holds the same, one page per entry.", ""]
    for kind in model["kinds"]:
        out += [f"### {kind['plural']}", ""]
        for e in kind["entries"]:
            out.append(f"- {e['number']}: {e['name']}")
            out.append(f"    {summary(kind, e)}")
            if kind["key"] != "Expressions":
                out.append(f"    In the event list: {event_text(e)}")
            words = RETURN_WORDS if kind["key"] == "Expressions" else PARAMETER_WORDS
            for i, (t, d) in enumerate(e["parameters"]):
                out.append(f"    Parameter {i + 1}: {d or '(no title)'}; "
                           f"{describe_type(t, words)}")
            if not e["parameters"]:
                out.append("    No parameters.")
        out.append("")
    out += ["### Properties", ""]
    for p in model["properties"]:
        out.append(f"- {p['title']}: {p['info']}" if p["info"] else f"- {p['title']}")
        out.append(f"    Type {p['type'] or 'not given'}, default {default_text(p['default'])}"
                   + (f"; choices {', '.join(p['items'])}" if p["items"] else "") + ".")
    out += ["", f"{about['Copyright']}. {about['URL']}", ""]
    # Windows line ends: the file is read in Windows editors.
    return "\n".join(out).replace("\n", "\r\n")


def write(path, text, newline="\n"):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8", newline=newline) as f:
        f.write(text)


def main(argv):
    if len(argv) not in (4, 5):
        sys.stderr.write(__doc__)
        return 2
    document, guide_path, out = argv[1:4]
    try:
        model = build_model(load_document(document))
        model["version"] = argv[4] if len(argv) == 5 else ""
    except (OSError, DocumentError) as e:
        sys.stderr.write(f"help_pages: {document}: {e}\n")
        return 1
    help_path = model["about"]["Help"].replace("\\", "/")
    if (not help_path.lower().endswith(".chm") or help_path.startswith("/")
            or ".." in help_path.split("/") or ":" in help_path):
        sys.stderr.write(f'help_pages: {document}: the "Help" text "{help_path}" is not a '
                         "relative path of a .chm file inside the host's folder\n")
        return 1
    with open(guide_path, encoding="utf-8") as f:
        guide = f.read()

    helpdir = os.path.join(out, "help")
    pages = ["index.html"]
    write(os.path.join(helpdir, "index.html"), overview_page(model, guide))
    for kind in model["kinds"]:
        for entry in kind["entries"]:
            write(os.path.join(helpdir, entry["page"]), ace_page(model, kind, entry))
            pages.append(entry["page"])
    for prop in model["properties"]:
        write(os.path.join(helpdir, prop["page"]), property_page(model, prop))
        pages.append(prop["page"])
    write(os.path.join(helpdir, "toc.hhc"), contents(model))
    write(os.path.join(helpdir, "index.hhk"), keyword_index(model))
    chm_name = help_path.rsplit("/", 1)[-1]
    write(os.path.join(helpdir, "Tidewire.hhp"), project(model, pages, chm_name), "\r\n")
    write(os.path.join(out, "README.txt"), readme(model, guide), "")
    write(os.path.join(out, "help-path.txt"), help_path + "\n")
    write(os.path.join(out, "pages.txt"), "\n".join(pages) + "\n")
    write(os.path.join(out, "model.json"), json.dumps(model, indent=1, ensure_ascii=False) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
