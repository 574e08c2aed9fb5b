#!/usr/bin/env bash
# Sets up, builds Tidewire.mfx and runs the host stand-in against it: it prints what
# the host's editor would show of the object. Arguments go to tidewire-host.
# `bash scripts/run.sh show --host-language FR` shows the French editor's view (JP the
# Japanese one) with the package's translated documents beside the library.
# The stand-in's exit status is this script's (for `check`: 0 clean, 1 warnings, 2
# would not load; with `--against REFERENCE`, 3 for a structure that differs).
set -euo pipefail
shopt -s inherit_errexit
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
caller="$PWD"
cd "$here"
source scripts/wine-env.sh
source scripts/editions.sh

# `check FILE`: a file named as this shell sees it (relative to where the script was
# started, or absolute) is handed on as Wine sees it.
args=("$@")
if [ "${args[0]:-}" = check ]; then
  for i in "${!args[@]}"; do
    [ "$i" -gt 0 ] && [ "${args[$((i - 1))]}" != --language ] || continue
    case "${args[$i]}" in -*|[A-Za-z]:*) continue ;; esac
    if [ -e "$caller/${args[$i]}" ] || [ -e "${args[$i]}" ]; then
      unix=$(cd "$caller" && realpath -- "${args[$i]}")
      args[$i]=$(wine_path "$unix")
    fi
  done
fi

# `--host-language FR` (or JP, EN) without `--library`: the stand-in plays a host of
# that language and loads the library from a folder laid out as the package's
# Extensions/Unicode folder, the built library with the editions' documents
# (resources/release/editions.txt) beside it.
edition_folder=
if [[ " ${args[*]-} " == *" --host-language "* && " ${args[*]-} " != *" --library "* ]]; then
  edition_folder="$here/build/editions/Extensions/Unicode"
  edition_library=$(wine_path "$edition_folder/Tidewire.mfx")
  args=(--library "$edition_library" "${args[@]}")
fi

bash scripts/setup.sh || { echo "run: setup failed (scripts/setup.sh)" >&2; exit 1; }
source scripts/configure.sh
# Only the stand-in writes to standard output (show --json > view.json gives the JSON
# alone); building and Wine's own notes go to standard error.
configure_preset windows || exit 1
cmake --build --preset windows -j2 --target Tidewire tidewire-host >&2 \
  || { echo "run: the library or the host stand-in did not build" >&2; exit 1; }
if [ -n "$edition_folder" ]; then
  read_editions "$here" || { echo "run: the editions cannot be read (resources/release/editions.txt)" >&2; exit 1; }
  documents=()
  for edition in "${editions[@]}"; do
    [ -z "${edition_document[$edition]}" ] || documents+=("resources/${edition_document[$edition]}")
  done
  rm -rf "$edition_folder" && mkdir -p "$edition_folder"
  cp build/windows/bin/Tidewire.mfx ${documents[@]+"${documents[@]}"} "$edition_folder/"
fi
# The run's own Wine prefix and server (scripts/wine-env.sh): another run's programs
# are never stopped by this one's end, nor this one's by theirs.
trap wine_stop EXIT
wine_start || { echo "run: Wine could not be started" >&2; exit 1; }
# A stand-in that did not finish (its Wine server was ended under it, or it reached
# the time limit) gives wine_run's own status, never 0.
status=0
wine_run build/windows/bin/tidewire-host.exe ${args[@]+"${args[@]}"} || status=$?
exit "$status"
