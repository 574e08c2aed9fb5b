#!/usr/bin/env bash
# Two checkouts at work at once: runs the test command (`bash scripts/test.sh`) in this
# checkout while a second checkout, a clone of the committed HEAD in
# build/concurrency/checkout, runs `bash scripts/run.sh show` again and again until the
# tests end. Passes when the test command passes and every `show` of the other
# checkout exited 0 and printed the editor's view, at least three of them during the
# tests and at least one while the Windows test programs ran.
#
#   bash scripts/concurrency-check.sh
#
# The test command's own output comes first, with its closing line; then one line per
# `show` and the verdict, "concurrency: passed (...)" or "concurrency: FAILED (...)".
# The other checkout's logs are in build/concurrency/. CI runs it in place of the bare
# test command (.ci/run).
set -uo pipefail
shopt -s inherit_errexit
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here" || exit 1
source scripts/help.sh
for arg in "$@"; do
  case "$arg" in
    -h|--help) print_script_help "$0"; exit 0 ;;
    *) echo "concurrency-check: unknown option $arg (try --help)" >&2; exit 2 ;;
  esac
done

out="$here/build/concurrency"
other="$out/checkout"
rm -rf "$out" && mkdir -p "$out"
fail_early() {
  echo "concurrency: FAILED ($*)"
  # The test command still runs, so that its closing line is there for whoever reads it.
  bash scripts/test.sh
  exit 1
}
git clone -q --no-hardlinks "$here" "$other" || fail_early "cannot clone $here"
git -C "$other" checkout -q --detach "$(git rev-parse HEAD)" || fail_early "cannot check out HEAD"
# json-parser's downloaded sources, which setup there checks against their hashes.
if [ -d build/third_party/download ]; then
  mkdir -p "$other/build/third_party" && cp -r build/third_party/download "$other/build/third_party/"
fi

# The other checkout: `show` after `show` until the tests here end. Each line of
# shows.txt: NUMBER STATUS START END (seconds since the epoch) VIEW (1 when the editor's
# view was printed).
(
  n=0
  while [ ! -e "$out/tests-ended" ]; do
    n=$((n + 1))
    start=$(date +%s)
    rc=0
    (cd "$other" && bash scripts/run.sh show) >"$out/show-$n.out" 2>"$out/show-$n.err" </dev/null || rc=$?
    view=0
    if grep -q '^== About ==$' "$out/show-$n.out" && grep -q '^== Property sheet ==$' "$out/show-$n.out"; then view=1; fi
    echo "$n $rc $start $(date +%s) $view" >>"$out/shows.txt"
  done
) &
shows_pid=$!

# The test command here, its output passed on as it comes; the Windows test programs
# run from its "windows tests" step to the step after them.
bash scripts/test.sh 2>&1 | while IFS= read -r line; do
  printf '%s\n' "$line"
  case "$line" in
    "== windows tests (Wine)"*) date +%s >"$out/wine-start" ;;
    "== translations against"*|"== fuzz targets"*) [ -e "$out/wine-end" ] || date +%s >"$out/wine-end" ;;
  esac
done
tests_status=${PIPESTATUS[0]}
touch "$out/tests-ended"
tests_ended=$(date +%s)
wait "$shows_pid"

echo
echo "== the other checkout's shows =="
wine_start=$(cat "$out/wine-start" 2>/dev/null || echo 0)
wine_end=$(cat "$out/wine-end" 2>/dev/null || echo "$tests_ended")
during=0; during_wine=0; bad=0
while read -r n rc start end view; do
  note=""
  if [ "$rc" -ne 0 ] || [ "$view" -ne 1 ]; then
    bad=$((bad + 1)); note=" FAILED (exit $rc; see $out/show-$n.err)"
  fi
  if [ "$end" -le "$tests_ended" ]; then during=$((during + 1)); fi
  if [ "$wine_start" -gt 0 ] && [ "$start" -lt "$wine_end" ] && [ "$end" -gt "$wine_start" ]; then
    during_wine=$((during_wine + 1)); note+=" (while the Windows tests ran)"
  fi
  echo "show $n: exit $rc, $((end - start)) s$note"
done <"$out/shows.txt"

problems=()
[ "$tests_status" -eq 0 ] || problems+=("the test command failed here (exit $tests_status)")
[ "$bad" -eq 0 ] || problems+=("$bad show(s) of the other checkout failed")
[ "$during" -ge 3 ] || problems+=("only $during show(s) ran during the tests")
[ "$during_wine" -ge 1 ] || problems+=("no show ran while the Windows tests ran")
summary="$during shows in a second checkout during the tests, $during_wine of them beside the Windows tests"
if [ ${#problems[@]} -eq 0 ]; then
  echo "concurrency: passed ($summary)"
else
  echo "concurrency: FAILED ($(IFS=';'; echo "${problems[*]}"); $summary)"
  exit 1
fi
