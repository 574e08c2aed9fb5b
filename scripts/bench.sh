#!/usr/bin/env bash
# Builds and runs the benchmarks of the platform-free code (native, clang -O2, no
# sanitizers) and prints their goal table, then builds the library and runs the
# memory check and the start-up check against it under Wine, and gives the size of
# the library as it ships. Arguments go to the benchmark program
# (Google Benchmark's options, e.g. --benchmark_filter=Strip).
set -euo pipefail
shopt -s inherit_errexit
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash scripts/setup.sh
source scripts/configure.sh
echo "== machine =="
echo "$(uname -srm); $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2- | sed 's/^ *//'); $(nproc) cores; load average $(cut -d' ' -f1-3 /proc/loadavg)"

echo "== benchmarks (native build) =="
configure_preset bench
cmake --build --preset bench -j2
./build/bench/bin/tidewire_bench "$@"

echo "== memory check (the 32-bit library under Wine) =="
source scripts/wine-env.sh
configure_preset windows
cmake --build --preset windows -j2 --target Tidewire surface_library tidewire-memcheck tidewire-startup
trap wine_stop EXIT
wine_start
wine_run --limit 1800 build/windows/bin/tidewire-memcheck.exe 2>&1

# What ships is the tested library stripped of its symbol table (scripts/release.sh);
# the start-up check loads that copy.
echo "== size of the shipped library =="
shipped="$here/build/windows/bench-shipped/Tidewire.mfx"
mkdir -p "$(dirname "$shipped")"
python3 scripts/package.py strip build/windows/bin/Tidewire.mfx "$shipped"
python3 scripts/package.py check-library "$shipped" build/windows/bin/Tidewire.mfx

echo "== start-up (the shipped library under Wine, beside an empty DLL of the same toolchain) =="
TW_MFX=$(wine_path "$shipped") wine_run --limit 1800 build/windows/bin/tidewire-startup.exe 2>&1
