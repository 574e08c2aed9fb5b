#!/usr/bin/env bash
# Sets up, builds Tidewire.mfx and runs the host stand-in against it: it prints what
# the host's editor would show of the object. Arguments go to tidewire-host.
# The stand-in's exit status is this script's (for `check`: 0 clean, 1 warnings, 2
# would not load).
set -euo pipefail
shopt -s inherit_errexit
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
caller="$PWD"
cd "$here"

# `check FILE`: a file named as this shell sees it (relative to where the script was
# started, or absolute) is handed on as Wine sees it.
args=("$@")
if [ "${args[0]:-}" = check ]; then
  for i in "${!args[@]}"; do
    [ "$i" -gt 0 ] && [ "${args[$((i - 1))]}" != --language ] || continue
    case "${args[$i]}" in -*|[A-Za-z]:*) continue ;; esac
    if [ -e "$caller/${args[$i]}" ] || [ -e "${args[$i]}" ]; then
      unix=$(cd "$caller" && realpath -- "${args[$i]}")
      args[$i]="Z:${unix//\//\\}"
    fi
  done
fi

bash scripts/setup.sh || { echo "run: setup failed (scripts/setup.sh)" >&2; exit 1; }
source scripts/wine-env.sh
source scripts/configure.sh
# Only the stand-in writes to standard output (show --json > view.json gives the JSON
# alone); building and Wine's own notes go to standard error.
configure_preset windows || exit 1
cmake --build --preset windows -j2 --target Tidewire tidewire-host >&2 \
  || { echo "run: the library or the host stand-in did not build" >&2; exit 1; }
wine_start || { echo "run: Wine could not be started" >&2; exit 1; }
trap wine_stop EXIT
errors=$(mktemp)
set +e
wine build/windows/bin/tidewire-host.exe ${args[@]+"${args[@]}"} 2>"$errors" | tr -d '\r'
status=${PIPESTATUS[0]}
tr -d '\r' < "$errors" >&2
rm -f "$errors"
exit "$status"
