#!/usr/bin/env bash
# Sets up, builds Tidewire.mfx and runs the host stand-in against it: it prints what
# the host's editor would show of the object. Arguments go to tidewire-host.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash scripts/setup.sh
source scripts/wine-env.sh
cmake --preset windows >/dev/null
cmake --build --preset windows -j2 --target Tidewire tidewire-host
wine_start
trap wine_stop EXIT
wine build/windows/bin/tidewire-host.exe "$@" 2>&1 | tr -d '\r'
