#!/usr/bin/env bash
# Builds the libFuzzer targets (fuzz/*.cpp) and runs each over its corpus.
#
#   bash scripts/fuzz.sh [--time SECONDS] [--runs N] [--jobs J] [--fresh] [--out DIR] [TARGET...]
#
# --time and --runs bound each target's run (whichever comes first; defaults: 30 s,
# no bound on runs); --jobs runs that many targets at once (default 1); --fresh starts
# from the committed seeds alone instead of the corpus grown by earlier runs. Without
# TARGET every target runs (TARGET is a name such as "document" or "document_fuzzer").
#
# Under DIR (default build/fuzzing): the grown corpora in corpus/, logs in logs/, and
# the inputs that crash, leak or time out in findings/. Prints one line per target,
# "fuzz TARGET: passed (N runs, cov C, ft F, corpus INPUTS/BYTES)" or
# "fuzz TARGET: FAILED (...)", and fails when any
# target failed.
set -uo pipefail
shopt -s inherit_errexit
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here" || exit 1
source scripts/configure.sh
source scripts/help.sh

seconds=30; runs=-1; jobs=1; fresh=0; out=build/fuzzing; targets=()
while [ $# -gt 0 ]; do
  case "$1" in
    --time) seconds="$2"; shift 2 ;;
    --runs) runs="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --fresh) fresh=1; shift ;;
    --out) out="$2"; shift 2 ;;
    -h|--help) print_script_help "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) targets+=("${1%_fuzzer}"); shift ;;
  esac
done
if [ ${#targets[@]} -eq 0 ]; then
  for src in fuzz/*_fuzzer.cpp; do n=$(basename "$src" .cpp); targets+=("${n%_fuzzer}"); done
fi

echo "== fuzz build =="
if ! { configure_preset fuzz && cmake --build --preset fuzz -j2; }; then
  for t in "${targets[@]}"; do echo "fuzz $t: FAILED (the fuzz targets did not build)"; done
  exit 1
fi

logs="$out/logs"
mkdir -p "$logs"

# Runs one target; its summary line goes to logs/TARGET.summary.
run_target() {
  local t="$1" bin="build/fuzz/bin/${1}_fuzzer"
  local corpus="$out/corpus/$t" findings="$out/findings/$t/"
  local log="$logs/$t.log" summary="$logs/$t.summary"
  if [ ! -x "$bin" ]; then echo "fuzz $t: FAILED (no such target)" > "$summary"; return; fi
  [ "$fresh" -eq 1 ] && rm -rf "$corpus"
  mkdir -p "$corpus" "$findings"
  local args=(-max_total_time="$seconds" -runs="$runs" -timeout=25 -rss_limit_mb=2048
              -print_final_stats=1 -artifact_prefix="$findings")
  # The document's keys and type names serve every target that reads a document.
  local dict="fuzz/$t.dict"
  case "$t" in document|edit_data|menu) dict=fuzz/description.dict ;; esac
  [ -f "$dict" ] && args+=(-dict="$dict")
  # The grown corpus first: new inputs go there, never into the committed seeds.
  local seeds=("fuzz/corpus/$t")
  # The Gradle tests' build scripts seed the Gradle target as they stand.
  [ "$t" = gradle ] && seeds+=(tests/build_prep/fixtures)
  nice -n 10 "$bin" "${args[@]}" "$corpus" "${seeds[@]}" > "$log" 2>&1
  local rc=$?
  local execs cov ft units
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
  # The corpus as the fuzzer last reported it: inputs and their total size.
  units=$(grep -o 'corp: [0-9]*/[0-9]*[a-zA-Z]*' "$log" | tail -1 | cut -d' ' -f2)
  local stats="${execs:-0} runs, cov ${cov:-?}, ft ${ft:-?}, corpus ${units:-?}"
  if [ "$rc" -eq 0 ] && ! grep -q '^==[0-9]*==ERROR\|runtime error:\|^SUMMARY: ' "$log"; then
    echo "fuzz $t: passed ($stats)" > "$summary"
  else
    echo "fuzz $t: FAILED (exit $rc, $stats; see $log and $findings)" > "$summary"
  fi
}

echo "== fuzzing: ${targets[*]} (${seconds} s each, ${jobs} at a time) =="
running=0
for t in "${targets[@]}"; do
  rm -f "$logs/$t.summary"
  run_target "$t" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then wait -n; running=$((running - 1)); fi
done
wait

status=0
for t in "${targets[@]}"; do
  line=$(cat "$logs/$t.summary" 2>/dev/null || echo "fuzz $t: FAILED (no result)")
  echo "$line"
  case "$line" in *": passed "*) ;; *) status=1 ;; esac
done
exit $status
