#!/usr/bin/env bash
# Sets up, builds and runs every test: the native (clang, sanitizers) tests of the
# platform-free code, the Windows tests of Tidewire.mfx under Wine, and a short run of
# every fuzz target.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash scripts/setup.sh || exit 1
source scripts/wine-env.sh

# Each step's heading carries the time since the start, so slow steps show.
step() { echo "== $* (at $((SECONDS / 60))m$((SECONDS % 60))s) =="; }

step "native build"
cmake --preset native >/dev/null || exit 1
cmake --build --preset native -j2 || exit 1
# The fuzz targets are built and given a short run over their committed seeds in the
# background, beside the Windows build and tests, which leave a core idle much of the
# time (linking, Wine running one program at a time).
results="$here/build/test-results"
rm -rf "$results" && mkdir -p "$results"
setsid bash scripts/fuzz.sh --time 30 --jobs 2 --fresh --out build/fuzz-ci > "$results/fuzz.out" 2>&1 &
fuzz_pid=$!
trap 'kill -- -"$fuzz_pid" 2>/dev/null' EXIT

step "windows build"
cmake --preset windows >/dev/null || exit 1
cmake --build --preset windows -j2 || exit 1
# The benchmark program is built (not run: its figures need a quiet machine and
# several minutes; scripts/bench.sh runs it).
step "benchmark build"
cmake --preset bench >/dev/null || exit 1
cmake --build --preset bench -j2 || exit 1

status=0

step "native tests"
./build/native/bin/tw_native_tests --gtest_brief=1 2>&1 | tee "$results/native.log" || status=1

step "windows tests (Wine)"
trap 'wine_stop; kill -- -"$fuzz_pid" 2>/dev/null' EXIT
wine_start
# One program per subsystem. Output goes to a file, not a pipe: Wine's own background
# processes may outlive a program and would hold a pipe open. A program that never
# got as far as starting its tests (Wine failed to start it) is tried once more.
# The programs this build defines (a program left in bin/ by an older layout is not run).
programs=$(ctest --test-dir build/windows -N | sed -n 's/^ *Test *#[0-9]*: \(tw_.*_wtests\)$/\1/p')
[ -n "$programs" ] || { echo "no Windows test programs found"; exit 1; }
for name in $programs; do
  exe="build/windows/bin/$name.exe"
  log="$results/$name.log"
  echo "-- $name"
  for attempt in 1 2; do
    wineserver -p >/dev/null 2>&1 || true
    timeout 1800 wine "$exe" --gtest_brief=1 > "$log.raw" 2>&1 < /dev/null
    rc=$?
    tr -d '\r' < "$log.raw" > "$log"
    grep -q '^Running main()\|^\[==========\]' "$log" && break
    echo "$name did not start under Wine (attempt $attempt, exit $rc)"
  done
  cat "$log"
  [ "$rc" -eq 0 ] || status=1
  grep -q '^\[==========\] .* ran\.' "$log" || { echo "$name did not finish (exit $rc)"; status=1; }
done

# The fuzz targets' short runs end here; each target's run counts as one check.
step "fuzz targets (30 s each, run beside the Windows build and tests)"
wait "$fuzz_pid" || status=1
cat "$results/fuzz.out"

# The release tools (help generator, package checks) are Python; Debian's python3 is
# there on most machines, and setup --release installs it.
step "release tools tests"
if command -v python3 >/dev/null; then
  python3 -m unittest discover -s tests/release -p '*_test.py' > "$results/release-tools.out" 2>&1 || status=1
  cat "$results/release-tools.out"
  ran=$(sed -n 's/^Ran \([0-9]*\) test.*/\1/p' "$results/release-tools.out")
  bad=$(sed -n 's/^FAILED (\(.*\))/\1/p' "$results/release-tools.out" | grep -o '[0-9]\+' | awk '{ s += $1 } END { print s + 0 }')
  [ -n "$ran" ] || { echo "release tools tests did not run"; bad=1; ran=0; }
  release_passed=$((ran - ${bad:-0})); release_failed=${bad:-0}
else
  echo "python3 not found: release tools tests skipped (bash scripts/setup.sh --release installs it)"
  release_passed=0; release_failed=0
fi

passed=0; failed=0
for log in "$results"/*.log; do
  p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)
  f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)
  passed=$((passed + ${p:-0})); failed=$((failed + ${f:-0}))
done
passed=$((passed + $(grep -c '^fuzz [a-z_]*: passed' "$results/fuzz.out")))
failed=$((failed + $(grep -c '^fuzz [a-z_]*: FAILED' "$results/fuzz.out")))
passed=$((passed + release_passed)); failed=$((failed + release_failed))
echo
echo "finished in $((SECONDS / 60))m$((SECONDS % 60))s"
echo "${passed} passed, ${failed} failed"
[ "$failed" -eq 0 ] || status=1
exit $status
