#!/usr/bin/env bash
# Sets up, builds and runs every test: the native (clang, sanitizers) tests of the
# platform-free code and the Windows tests of Tidewire.mfx under Wine.
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash scripts/setup.sh || exit 1
source scripts/wine-env.sh

echo "== native build =="
cmake --preset native >/dev/null || exit 1
cmake --build --preset native -j2 || exit 1
echo "== windows build =="
cmake --preset windows >/dev/null || exit 1
cmake --build --preset windows -j2 || exit 1

results="$here/build/test-results"
rm -rf "$results" && mkdir -p "$results"
status=0

echo "== native tests =="
./build/native/bin/tw_native_tests --gtest_brief=1 2>&1 | tee "$results/native.log" || status=1

echo "== windows tests (Wine) =="
wine_start
trap wine_stop EXIT
for exe in build/windows/bin/tw_*_wtests.exe; do
  name=$(basename "$exe" .exe)
  echo "-- $name"
  timeout 1800 wine "$exe" --gtest_brief=1 2>&1 | tr -d '\r' | tee "$results/$name.log"
  [ "${PIPESTATUS[0]}" -eq 0 ] || status=1
  grep -q '^\[==========\] .* ran\.' "$results/$name.log" || { echo "$name did not finish"; status=1; }
done

passed=0; failed=0
for log in "$results"/*.log; do
  p=$(sed -n 's/^\[  PASSED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)
  f=$(sed -n 's/^\[  FAILED  \] \([0-9]*\) test.*/\1/p' "$log" | tail -1)
  passed=$((passed + ${p:-0})); failed=$((failed + ${f:-0}))
done
echo
echo "${passed} passed, ${failed} failed"
[ "$failed" -eq 0 ] || status=1
exit $status
