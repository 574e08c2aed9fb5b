# Sourced by the scripts: a private Wine prefix made once per machine and kept between
# runs, quiet Wine, and a server that stays up so that each program starts as fast as
# it can.
source "$(dirname "${BASH_SOURCE[0]}")/cache.sh"
export WINEPREFIX="${TIDEWIRE_WINEPREFIX:-$TIDEWIRE_CACHE/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"

# Written into the prefix once it has been made completely; a prefix without it was
# left half-made (an interrupted run) and is made anew.
wine_prefix_mark="$WINEPREFIX/.tidewire-prefix-complete"

wine_make_prefix() {
  [ -f "$wine_prefix_mark" ] && return 0
  if [ -e "$WINEPREFIX" ]; then
    echo "wine: $WINEPREFIX was left unfinished; making it anew" >&2
    wineserver -k >/dev/null 2>&1 || true  # fails when no server runs for the prefix: nothing to stop
    rm -rf "$WINEPREFIX"
  fi
  echo "wine: creating the prefix in $WINEPREFIX" >&2
  mkdir -p "$(dirname "$WINEPREFIX")"
  local start=$SECONDS
  # wineboot returns before the server has written the registry to disk: wait for the
  # server to exit, then check that the registry files are there.
  if ! { wineboot -i >/dev/null 2>&1 && wineserver -w >/dev/null 2>&1; } \
     || [ ! -s "$WINEPREFIX/system.reg" ] || [ ! -s "$WINEPREFIX/user.reg" ]; then
    echo "wine: could not create the prefix in $WINEPREFIX" >&2
    return 1
  fi
  touch "$wine_prefix_mark"
  echo "wine: prefix ready ($((SECONDS - start)) s)" >&2
}

wine_start() {
  wine_make_prefix || return 1
  wineserver -p >/dev/null 2>&1 || true  # fails when a server already runs: it is kept
  # A first program brings up Wine's own services; later programs find them running.
  # Its exit status is cmd's and says nothing of Wine: a Wine that cannot start at all
  # shows in the next program, whose failure is reported.
  wine cmd /c exit >/dev/null 2>&1 || true
}

# Fails when no server runs (it was never started, or already stopped): nothing to stop.
wine_stop() { wineserver -k >/dev/null 2>&1 || true; }
