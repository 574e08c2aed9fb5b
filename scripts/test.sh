#!/usr/bin/env bash
# Sets up, builds and runs every test: the layering of src/ against README.md's
# Layout table, the native (clang, sanitizers) tests of the platform-free code, the
# Windows tests of Tidewire.mfx under Wine, a short run of every fuzz target and the
# release tools' tests.
#
# It ends with one line "N passed, N failed" (", N skipped" when some were skipped),
# printed whatever happened before it: every failed test, every test program that
# crashed or did not finish, every fuzz target that failed and every step that could
# not be done (setup, a build) counts as failed. The exit status is 0 only when
# nothing failed. The tests' own results are read from GoogleTest's JSON reports and
# unittest's summary, not from their console text.
#
# No `set -e`: a failing step is recorded and the run goes on with whatever does not
# depend on it, so that the closing line tells all of it.
set -uo pipefail
shopt -s inherit_errexit
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here" || exit 1
source scripts/configure.sh

results="$here/build/test-results"
passed=0; failed=0; skipped=0
failures=()
fuzz_pid=""
wine_up=0

# Each step's heading carries the time since the start, so slow steps show.
step() { echo "== $* (at $((SECONDS / 60))m$((SECONDS % 60))s) =="; }
# Records something that failed as a whole (a step, a program): one failed check.
fail_check() { failed=$((failed + 1)); failures+=("$1"); echo "FAILED: $1"; }

finish() {
  local rc
  [ -n "$fuzz_pid" ] && kill -- -"$fuzz_pid" 2>/dev/null
  display_stop
  # This run's Wine server and prefix, and nothing of any other run.
  if declare -F wine_stop >/dev/null; then wine_stop; fi
  echo
  if [ ${#failures[@]} -gt 0 ]; then
    echo "What failed:"
    printf '  %s\n' "${failures[@]}"
  fi
  echo "finished in $((SECONDS / 60))m$((SECONDS % 60))s"
  local line="${passed} passed, ${failed} failed"
  [ "$skipped" -gt 0 ] && line+=", ${skipped} skipped"
  echo "$line"
  # Kept for the fresh-machine check, which compares its own run with this one.
  mkdir -p "$results" && echo "$line" > "$results/summary.txt"
  rc=0; [ "$failed" -eq 0 ] || rc=1
  trap - EXIT
  exit "$rc"
}
trap finish EXIT
trap 'echo "interrupted"; fail_check "the run was interrupted"; exit 1' INT TERM

# Adds one GoogleTest program's results from its JSON report. A program without a
# complete report (it crashed, was killed or never started) counts as one failure
# besides whatever its report would have said.
count_gtest() {
  local name=$1 report=$2 status=$3 counts p f s t
  if ! counts=$(python3 scripts/test_report.py "$report"); then
    fail_check "$name did not finish (exit $status, no complete report)"
    return
  fi
  read -r p f s <<<"$(head -1 <<<"$counts")"
  passed=$((passed + p)); skipped=$((skipped + s)); failed=$((failed + f))
  while read -r t; do [ -n "$t" ] && failures+=("$name: $t"); done <<<"$(tail -n +2 <<<"$counts")"
  # A report that says all passed from a program that exited non-zero (a crash in
  # teardown, a leak report at exit) is a failure of its own.
  if [ "$f" -eq 0 ] && [ "$status" -ne 0 ]; then
    fail_check "$name exited with status $status after its tests"
  fi
}

# A display of this run's own, for the console tests (tests/console): a real console
# window under Wine needs one. Xvfb picks a free display number itself (-displayfd), so
# runs beside this one never share it. Sets `display` (":N").
display=""
display_pid=""
display_start() {
  local fd_file="$results/xvfb.display" tries
  rm -f "$fd_file"
  Xvfb -displayfd 3 -nolisten tcp -noreset 3>"$fd_file" >"$results/xvfb.log" 2>&1 &
  display_pid=$!
  for tries in $(seq 100); do
    if [ -s "$fd_file" ]; then display=":$(tr -dc 0-9 < "$fd_file")"; return 0; fi
    kill -0 "$display_pid" 2>/dev/null || break
    sleep 0.1
  done
  display_stop
  return 1
}
display_stop() {
  [ -n "$display_pid" ] || return 0
  kill "$display_pid" 2>/dev/null
  wait "$display_pid" 2>/dev/null
  display_pid=""; display=""
}

step "setup"
if ! bash scripts/setup.sh; then
  fail_check "setup (scripts/setup.sh) failed: nothing could be built"
  exit 1
fi
if ! command -v python3 >/dev/null; then
  fail_check "python3 not found after setup: no test result can be read"
  exit 1
fi
source scripts/wine-env.sh

rm -rf "$results" && mkdir -p "$results"

# The includes of src/ against README.md's Layout table (folder | what it holds | may
# use): one check, its faults listed by the script, each naming the file and include.
step "layering of src/ (README.md's Layout table)"
if python3 scripts/check_layers.py; then
  passed=$((passed + 1))
else
  fail_check "layering of src/: includes or folders that README.md's Layout table does not allow (scripts/check_layers.py)"
fi

step "native build"
native_built=0
if configure_preset native && cmake --build --preset native -j2; then
  native_built=1
else
  fail_check "native build"
fi

# The fuzz targets are built and given a short run over their committed seeds in the
# background, beside the Windows build and tests, which leave a core idle much of the
# time (linking, Wine running one program at a time).
setsid bash scripts/fuzz.sh --time 30 --jobs 2 --fresh --out build/fuzz-ci > "$results/fuzz.out" 2>&1 &
fuzz_pid=$!

step "windows build"
windows_built=0
if configure_preset windows && cmake --build --preset windows -j2; then
  windows_built=1
else
  fail_check "windows build"
fi
# The benchmark program is built (not run: its figures need a quiet machine and
# several minutes; scripts/bench.sh runs it).
step "benchmark build"
if ! { configure_preset bench && cmake --build --preset bench -j2; }; then
  fail_check "benchmark build"
fi

if [ "$native_built" -eq 1 ]; then
  step "native tests"
  ./build/native/bin/tw_native_tests --gtest_brief=1 \
    --gtest_output="json:$results/tw_native_tests.json" > "$results/native.log" 2>&1
  rc=$?
  cat "$results/native.log"
  count_gtest tw_native_tests "$results/tw_native_tests.json" "$rc"
fi

if [ "$windows_built" -eq 1 ]; then
  step "windows tests (Wine)"
  # This run's own Wine prefix and server (scripts/wine-env.sh): runs in other
  # checkouts or terminals neither stop these programs nor are stopped by this run.
  if wine_start; then
    wine_up=1
    # One program per subsystem. Output goes to a file, not a pipe: Wine's own background
    # processes may outlive a program and would hold a pipe open. A program that never
    # got as far as starting its tests (Wine failed to start it) is tried once more.
    # The programs this build defines (a program left in bin/ by an older layout is not run).
    programs=$(ctest --test-dir build/windows -N | sed -n 's/^ *Test *#[0-9]*: \(tw_.*_wtests\)$/\1/p')
    [ -n "$programs" ] || fail_check "no Windows test programs found in build/windows"
    # The console tests run last, with a display of their own (display_start) that ends
    # with them: no other test program runs while Wine has a desktop on it.
    programs="$(grep -vx tw_console_wtests <<<"$programs") $(grep -x tw_console_wtests <<<"$programs")"
    for name in $programs; do
      if [ "$name" = tw_console_wtests ] && ! display_start; then
        fail_check "Xvfb did not start: the console tests had no display (see $results/xvfb.log)"
      fi
      exe="build/windows/bin/$name.exe"
      log="$results/$name.log"
      report="build/test-results/$name.json"
      echo "-- $name"
      for attempt in 1 2; do
        rm -f "$report"
        rc=0
        if [ -n "$display" ]; then
          DISPLAY="$display" wine_run --limit 1800 --out "$log" --err "$log.err" "$exe" --gtest_brief=1 \
            --gtest_output="json:$report" < /dev/null || rc=$?
        else
          wine_run --limit 1800 --out "$log" --err "$log.err" "$exe" --gtest_brief=1 \
            --gtest_output="json:$report" < /dev/null || rc=$?
        fi
        cat "$log.err" >> "$log" && rm -f "$log.err"
        grep -q '^Running main()\|^\[==========\]' "$log" && break
        echo "$name did not start under Wine (attempt $attempt, exit $rc)"
      done
      cat "$log"
      # A program stopped at its limit or whose Wine server ended under it has no
      # complete report, and counts as not finished whatever its report would say.
      if [ "$rc" -eq "$wine_status_time_limit" ] || [ "$rc" -eq "$wine_status_disturbed" ]; then
        rm -f "$report"
      fi
      count_gtest "$name" "$report" "$rc"
      display_stop
    done
  else
    fail_check "Wine could not be started: no Windows test ran"
  fi
fi

# The shipped translations against the English document, as the release checks them:
# each loads through the library without a message and has the English structure
# (tidewire-host check --against). Each translation counts as one check.
if [ "$windows_built" -eq 1 ] && [ "$wine_up" -eq 1 ]; then
  step "translations against the English document"
  for translation in resources/Tidewire.*.json; do
    log="$results/$(basename "$translation" .json)-parity.log"
    rc=0
    wine_run --limit 600 --out "$log" --err "$log.err" build/windows/bin/tidewire-host.exe \
      check "$(wine_path "$here/$translation")" --against "$(wine_path "$here/resources/Tidewire.json")" \
      < /dev/null || rc=$?
    cat "$log.err" >> "$log" && rm -f "$log.err"
    cat "$log"
    if [ "$rc" -eq 0 ]; then passed=$((passed + 1)); else fail_check "$translation: check --against resources/Tidewire.json gave status $rc (see $log)"; fi
  done
fi

# The fuzz targets' short runs end here; each target's run counts as one check, and a
# target that printed no result (the run was cut short) as a failed one.
step "fuzz targets (30 s each, run beside the Windows build and tests)"
wait "$fuzz_pid"
fuzz_pid=""
cat "$results/fuzz.out"
for src in fuzz/*_fuzzer.cpp; do
  t=$(basename "$src" _fuzzer.cpp)
  line=$(grep "^fuzz $t: " "$results/fuzz.out" | tail -1)
  case "$line" in
    *": passed "*) passed=$((passed + 1)) ;;
    "") fail_check "fuzz $t: no result" ;;
    *) failed=$((failed + 1)); failures+=("$line") ;;
  esac
done

# The release tools and the test command's own report reading are Python (unittest).
for suite in release scripts; do
  step "python tests (tests/$suite)"
  out="$results/python-$suite.out"
  python3 -m unittest discover -s "tests/$suite" -p '*_test.py' > "$out" 2>&1
  rc=$?
  cat "$out"
  ran=$(sed -n 's/^Ran \([0-9]*\) test.*/\1/p' "$out" | tail -1)
  if [ -z "$ran" ]; then
    fail_check "python tests in tests/$suite did not run (exit $rc)"
    continue
  fi
  verdict=$(grep -E '^(OK|FAILED)( \(|$)' "$out" | tail -1)
  bad=$(grep -oE '(failures|errors|unexpected successes)=[0-9]+' <<<"$verdict" | grep -oE '[0-9]+' | awk '{ s += $1 } END { print s + 0 }')
  skip=$(grep -oE 'skipped=[0-9]+' <<<"$verdict" | grep -oE '[0-9]+' | awk '{ s += $1 } END { print s + 0 }')
  passed=$((passed + ran - bad - skip)); failed=$((failed + bad)); skipped=$((skipped + skip))
  [ "$bad" -gt 0 ] && failures+=("tests/$suite: $bad of $ran Python tests failed")
  if [ "$bad" -eq 0 ] && [ "$rc" -ne 0 ]; then fail_check "python tests in tests/$suite exited with status $rc"; fi
done

# The C and C++ sources of src/, standin/, tests/, fuzz/ and bench/ (committed or not
# yet, outside what git ignores) are laid out as .clang-format says: one check, failed
# by any file that clang-format would change, each such file and line listed.
step "C++ layout (clang-format)"
if command -v clang-format >/dev/null; then
  if ! cxx_sources=$(git ls-files --cached --others --exclude-standard -- src standin tests fuzz bench \
       | grep -E '\.(c|cc|cpp|h|hpp|inc)$'); then
    fail_check "the C++ sources could not be listed (git ls-files)"
  elif out=$(xargs -d '\n' clang-format --dry-run --Werror <<<"$cxx_sources" 2>&1); then
    passed=$((passed + 1))
  else
    echo "$out"
    fail_check "clang-format: $(grep -oE '^[^:]+:[0-9]+:[0-9]+: (warning|error)' <<<"$out" | cut -d: -f1 | sort -u | wc -l) file(s) not laid out as .clang-format says (clang-format -i FILE)"
  fi
else
  fail_check "clang-format not found after setup"
fi

# Every shell script of the tree, the ones this command runs among them, is linted
# with shellcheck at warning level, following the scripts it sources; each script
# counts as one check. An exception is written beside its line as a shellcheck
# "disable" directive with its reason.
step "shell scripts (shellcheck)"
if command -v shellcheck >/dev/null; then
  if ! shell_scripts=$(git ls-files '*.sh' .ci/run) || [ -z "$shell_scripts" ]; then
    fail_check "the shell scripts could not be listed (git ls-files)"
  fi
  for script in $shell_scripts; do
    if out=$(shellcheck -x -S warning "$script" 2>&1); then
      passed=$((passed + 1))
    else
      echo "$out"
      fail_check "shellcheck: $script"
    fi
  done
else
  fail_check "shellcheck not found after setup"
fi
