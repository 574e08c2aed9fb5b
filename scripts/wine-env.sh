# Sourced by the scripts: a private Wine prefix kept between runs, quiet Wine, and a
# server that stays up so that each test program starts as fast as it can.
export WINEPREFIX="${TIDEWIRE_WINEPREFIX:-${HOME:-/root}/.cache/tidewire/wineprefix}"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"

wine_start() {
  mkdir -p "$(dirname "$WINEPREFIX")"
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine: creating the prefix in $WINEPREFIX (takes several minutes under emulation)" >&2
    wineboot -i >/dev/null 2>&1 || true
  fi
  wineserver -p >/dev/null 2>&1 || true
  # A first program brings up Wine's own services; later programs find them running.
  wine cmd /c exit >/dev/null 2>&1 || true
}

wine_stop() { wineserver -k >/dev/null 2>&1 || true; }
