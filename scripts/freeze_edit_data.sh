#!/usr/bin/env bash
# Freezes saved edit data into tests/properties/fixtures/edit_data/: builds the library
# and the host stand-in, starts Wine and runs scripts/freeze_edit_data.py, which makes
# each case's block through the stand-in and writes it with the values it must read
# back. Arguments go to that script: case names (default: every case), `--replace NAME`
# for a frozen block that may change (a format change, announced in docs/edit-data.md).
# Existing fixtures the library still writes byte for byte are left as they are.
set -euo pipefail
shopt -s inherit_errexit
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"

bash scripts/setup.sh || { echo "freeze: setup failed (scripts/setup.sh)" >&2; exit 1; }
source scripts/wine-env.sh
source scripts/configure.sh
configure_preset windows || exit 1
cmake --build --preset windows -j2 --target Tidewire tidewire-host \
  || { echo "freeze: the library or the host stand-in did not build" >&2; exit 1; }
wine_start || { echo "freeze: Wine could not be started" >&2; exit 1; }
trap wine_stop EXIT
python3 scripts/freeze_edit_data.py build/windows/bin/tidewire-host.exe "$@"
