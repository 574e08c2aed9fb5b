# shellcheck shell=bash
# Sourced by the scripts: `configure_preset PRESET [SOURCE]` configures SOURCE's (by
# default this checkout's) build/PRESET folder with CMake, so that a build folder never
# silently builds something other than what a clean clone builds.
#
# A first configure that failed (a compiler missing) or was interrupted leaves a
# CMakeCache.txt whose compiler flags are empty; CMake keeps them on every later run,
# and the next build would be unoptimised without a word. So a mark is written when a
# configure finishes and removed before one starts: a cache without the mark was left
# by a configure that did not finish (or by a script from before the mark), and it is
# dropped and made anew, with a line saying so.

configure_preset() {
  local preset=$1
  local source=${2:-"$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"}
  # Every configure preset builds in build/<its name> (CMakePresets.json).
  local dir="$source/build/$preset"
  local cache="$dir/CMakeCache.txt" mark="$dir/.tidewire-configured"
  if [ -f "$cache" ] && [ ! -f "$mark" ]; then
    echo "configure: $dir holds a cache from a configure that did not finish; configuring it anew" >&2
    rm -rf "$cache" "$dir/CMakeFiles"
  fi
  rm -f "$mark"
  (cd "$source" && cmake --preset "$preset" >/dev/null) \
    || { echo "configure: cmake --preset $preset failed in $source" >&2; return 1; }
  touch "$mark"
}
