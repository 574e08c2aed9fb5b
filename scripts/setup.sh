#!/usr/bin/env bash
# Installs everything Tidewire needs to build and test, from Debian's packages only.
# Run as root on Debian 12. Quick and silent when everything is already there.
#
# What it may change on the machine: Debian packages it installs, the project's cache
# folder (TIDEWIRE_CACHE, by default ~/.cache/tidewire) and, on a kernel that runs no
# 32-bit program, two binfmt_misc entries of its own (tidewire-i386-exec and
# tidewire-i386-dyn). The system's apt sources, preferences and lists stay as they are:
# whatever it fetches from elsewhere goes through a private sources list in the cache.
# TIDEWIRE_EMULATE_I386=1 takes the emulator's path on a kernel that does not need it,
# to try on a developer's machine what machines without 32-bit support do.
set -euo pipefail
shopt -s inherit_errexit

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
source "$here/scripts/cache.sh"
third="$here/build/third_party"
source "$here/scripts/json-parser.sh"
# Everything apt says, kept for when something fails.
apt_log="$here/build/setup/apt.log"

log() { echo "setup: $*" >&2; }
# This machine's Debian release ("bookworm").
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"
  elif command -v sudo >/dev/null; then sudo "$@"
  else log "run setup as root (it installs packages; sudo is not installed): $*"; return 1
  fi
}
# Runs an apt command with its output appended to apt_log under a heading line.
logged_apt() {
  mkdir -p "$(dirname "$apt_log")"
  echo "== $(date -u '+%Y-%m-%d %H:%M:%S') $*" >>"$apt_log"
  "$@" >>"$apt_log" 2>&1
}

# With --release, also what scripts/release.sh needs: the help compiler (chmcmd), an
# independent help file reader, Python and unzip.
release_pkgs=()
if [ "${1:-}" = "--release" ]; then release_pkgs=(fp-utils libchm-bin python3 unzip); fi

# Packages that are not installed yet, among those given.
missing_packages() {
  local installed listing
  # dpkg-query exits 1 when dpkg has never heard of one of the packages (a package that
  # was never installed): expected here, the listing of the others is still complete.
  listing=$(dpkg-query -W -f='${Package}:${Architecture} ${Status}\n' "${@%%:*}" 2>/dev/null || true)
  installed=$(sed -n 's/^\([^ ]*\) install ok installed$/\1/p' <<<"$listing")
  local p arch
  for p in "$@"; do
    arch=${p#*:}; [ "$arch" = "$p" ] && arch=""
    if [ -n "$arch" ]; then
      grep -qx "$p" <<<"$installed" || echo "$p"
    else
      grep -q "^$p:" <<<"$installed" || echo "$p"
    fi
  done
}

apt_install() {
  export DEBIAN_FRONTEND=noninteractive
  if [ -z "${apt_updated:-}" ]; then
    logged_apt as_root apt-get update -q || { log "apt-get update failed (its output: $apt_log)"; exit 1; }
    apt_updated=1
  fi
  logged_apt as_root apt-get install -y -q --no-install-recommends "$@" \
    || { log "apt-get could not install: $* (its output: $apt_log)"; exit 1; }
}

# Everything the build, the test command and the stand-in use, so that a plain Debian 12
# root (nothing but apt, git and ca-certificates) runs the README's commands; with the
# programs this script runs that are not essential packages: apt-get (apt), awk
# (mawk), mount (mount, for binfmt_misc), patch, xz (xz-utils, for the .debian tarball);
# Xvfb (xvfb), the display on which the console tests give the checker a real console;
# the linter that the test command runs over every shell script (shellcheck) and the
# formatter it holds the C++ sources to (clang-format); and Groovy's own parser with the
# JDK that compiles the tests' reader of build scripts (groovy, default-jdk-headless,
# which also makes /usr/lib/jvm/default-java, the JAVA_HOME that Debian's groovy runs
# with).
missing=$(missing_packages g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix \
  binutils-mingw-w64-i686 wine wine32:i386 cmake ninja-build googletest libgtest-dev clang \
  libclang-rt-14-dev libbenchmark-dev dpkg-dev xz-utils patch git python3 ca-certificates \
  apt mawk mount shellcheck clang-format xvfb groovy default-jdk-headless "${release_pkgs[@]}")
mapfile -t need_pkgs <<<"$missing"
[ -n "${need_pkgs[0]:-}" ] || need_pkgs=()
if [ ${#need_pkgs[@]} -gt 0 ]; then
  log "installing ${need_pkgs[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
  fi
  apt_install "${need_pkgs[@]}"
fi

# --- apt through a private sources list ------------------------------------------
source "$here/scripts/apt-sources.sh"

# apt-get with its sources, preferences and lists in a private folder: the system's own
# configuration is not read for sources and nothing of it is written.
private_apt() {
  local dir=$1; shift
  apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$dir/sources.list.d" \
    -o Dir::Etc::Preferences=/dev/null -o Dir::Etc::PreferencesParts="$dir/preferences.d" \
    -o Dir::State::Lists="$dir/lists" -o Dir::Cache="$dir/cache" \
    -o APT::Architectures::="$(dpkg --print-architecture)" -o APT::Sandbox::User=root "$@"
}

# Makes a private apt folder with one stanza for the machine's Debian archive and the
# given suite, and reads its lists. Prints the folder; fails if there is no archive or
# the lists cannot be fetched and verified.
private_apt_for() {
  local types=$1 suite=$2 dir=$3 archive uri key
  archive=$(debian_archive "$codename")
  [ -n "$archive" ] || { log "no Debian archive for release '$codename' found in the machine's apt sources"; return 1; }
  read -r uri key <<<"$archive"
  [ -n "$key" ] || key=/usr/share/keyrings/debian-archive-keyring.gpg
  rm -rf "$dir" && mkdir -p "$dir/sources.list.d" "$dir/preferences.d" "$dir/lists/partial" "$dir/cache"
  printf 'Types: %s\nURIs: %s\nSuites: %s\nComponents: main\nSigned-By: %s\n' \
    "$types" "$uri" "$suite" "$key" > "$dir/sources.list.d/private.sources"
  logged_apt private_apt "$dir" update
}

# --- 32-bit programs -------------------------------------------------------------
# Wine's 32-bit side is an i386 Linux program. Where the kernel cannot run i386
# programs itself (no IA-32 emulation), they run through QEMU's user-mode emulator,
# registered with binfmt_misc. Debian 12's QEMU 7.2 needs about a minute to start one
# Wine program; the emulator from Debian's next release needs under a second, and its
# package ships static binaries that run here as they are.

# A 93-byte i386 program that exits with 42. One of the ELF header's padding bytes is
# set, so no binfmt_misc entry for i386 programs (all of them require those bytes to
# be zero) takes it: it runs only where the kernel itself runs i386 code.
kernel_runs_i386() {
  local probe="$TIDEWIRE_CACHE/i386-probe"
  if [ ! -x "$probe" ]; then
    mkdir -p "$TIDEWIRE_CACHE"
    printf '\x7fELF\x01\x01\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08\x5d\x00\x00\x00\x5d\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00\x31\xdb\xb3\x2a\x31\xc0\x40\xcd\x80' > "$probe.tmp"
    chmod 755 "$probe.tmp" && mv "$probe.tmp" "$probe"
  fi
  local rc=0
  "$probe" 2>/dev/null || rc=$?
  [ "$rc" -eq 42 ]
}

# Fetches qemu-i386 from the qemu-user package of Debian's next release into the
# cache, verified by apt (signed lists, package hash). Prints its path.
fetch_fast_qemu() {
  local dest="$TIDEWIRE_CACHE/qemu/qemu-i386" next
  if [ -x "$dest" ] && "$dest" --version >/dev/null 2>&1; then echo "$dest"; return 0; fi
  case "$codename" in
    bookworm) next=trixie ;;
    *) return 1 ;;
  esac
  local work
  mkdir -p "$TIDEWIRE_CACHE/qemu"
  work=$(mktemp -d "$TIDEWIRE_CACHE/qemu/apt.XXXXXX")
  log "fetching qemu-user from Debian $next: a fast emulator for Wine's 32-bit side"
  private_apt_for deb "$next" "$work" || { rm -rf "$work"; return 1; }
  mkdir -p "$work/deb"
  if ! (cd "$work/deb" && logged_apt private_apt "$work" download qemu-user); then
    rm -rf "$work"; return 1
  fi
  local deb
  deb=$(find "$work/deb" -maxdepth 1 -name 'qemu-user_*.deb' | sed -n 1p)
  [ -n "$deb" ] || { rm -rf "$work"; return 1; }
  mkdir -p "$(dirname "$dest")"
  if ! dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/bin/qemu-i386 > "$dest.tmp" 2>/dev/null; then
    rm -rf "$work" "$dest.tmp"; return 1
  fi
  chmod 755 "$dest.tmp"
  "$dest.tmp" --version >/dev/null 2>&1 || { rm -rf "$work" "$dest.tmp"; return 1; }
  mv "$dest.tmp" "$dest"
  rm -rf "$work"
  echo "$dest"
}

binfmt=/proc/sys/fs/binfmt_misc
i386_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'
i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

# True when an enabled entry that is not ours also takes i386 programs: ours must then
# be the newest, since binfmt_misc tries the most recently registered entry first.
foreign_i386_entry() {
  local e
  for e in "$binfmt"/*; do
    case "$(basename "$e")" in register|status|tidewire-*) continue ;; esac
    [ -f "$e" ] || continue
    grep -qx enabled "$e" || continue
    grep -Eq '^magic 7f454c460101010000000000000000000[23]000300$' "$e" && return 0
  done
  return 1
}

# Registers (or re-registers) our two entries for i386 programs with the emulator.
# Flag F opens the emulator once, at registration.
register_emulator() {
  local emulator=$1 renew=0 name elftype
  [ -e "$binfmt/register" ] || as_root mount -t binfmt_misc binfmt_misc "$binfmt"
  foreign_i386_entry && renew=1
  for name in exec dyn; do
    [ "$name" = exec ] && elftype='\x02\x00\x03\x00' || elftype='\x03\x00\x03\x00'
    local entry="$binfmt/tidewire-i386-$name"
    if [ -e "$entry" ]; then
      if [ "$renew" -eq 0 ] && grep -qx "interpreter $emulator" "$entry"; then continue; fi
      echo -1 | as_root tee "$entry" >/dev/null
    fi
    echo ":tidewire-i386-$name:M::${i386_magic}${elftype}:${i386_mask}:${emulator}:F" \
      | as_root tee "$binfmt/register" >/dev/null
  done
}

if [ "${TIDEWIRE_EMULATE_I386:-}" = 1 ] || ! kernel_runs_i386; then
  if emulator=$(fetch_fast_qemu); then
    :
  else
    missing=$(missing_packages qemu-user-static)
    if [ -n "$missing" ]; then apt_install qemu-user-static; fi
    emulator=/usr/bin/qemu-i386-static
    log "could not fetch the emulator of Debian's next release: Wine runs through Debian 12's QEMU 7.2 and will be slow (about a minute per program)"
  fi
  register_emulator "$emulator"
  /lib/ld-linux.so.2 --version >/dev/null 2>&1 || { log "cannot run 32-bit programs, even through $emulator"; exit 1; }
else
  # The kernel runs them itself: an entry of ours left from another setting (a machine
  # that once needed the emulator, or TIDEWIRE_EMULATE_I386) would only slow Wine down.
  for entry in "$binfmt"/tidewire-i386-exec "$binfmt"/tidewire-i386-dyn; do
    if [ -e "$entry" ]; then
      log "removing $(basename "$entry"): this kernel runs 32-bit programs itself"
      # Another setup running at the same time may have removed it first: only an
      # entry still there after a failed removal is a failure.
      if ! echo -1 | as_root tee "$entry" >/dev/null 2>&1 && [ -e "$entry" ]; then
        log "cannot remove $entry"; exit 1
      fi
    fi
  done
fi

# A deb-src list of ours among the system's apt sources is removed: json-parser's
# source comes through the private list below, and the system's sources stay as the
# machine's owner made them.
old_src_list=/etc/apt/sources.list.d/tidewire-deb-src.sources
if [ -f "$old_src_list" ]; then
  log "removing $old_src_list (an earlier setup's deb-src list; no longer needed)"
  as_root rm -f "$old_src_list"
fi

# --- json-parser -----------------------------------------------------------------
# It comes from Debian's source package, through a private deb-src list for the
# machine's own release; it is unpacked into the build tree, never committed.
if [ ! -f "$third/json-parser/json.c" ]; then
  mkdir -p "$third/download"
  if [ ! -f "$third/download/$jp_orig" ] || [ ! -f "$third/download/$jp_debian" ]; then
    # A folder of this run's own: two setups at once (two checkouts) must not share one.
    mkdir -p "$TIDEWIRE_CACHE"
    work=$(mktemp -d "$TIDEWIRE_CACHE/jsonparser-apt.XXXXXX")
    private_apt_for deb-src "$codename" "$work" || {
      rm -rf "$work"; log "could not read the Debian archive's source lists (apt's output: $apt_log)"; exit 1; }
    (cd "$third/download" && logged_apt private_apt "$work" source --download-only libjsonparser) || {
      rm -rf "$work"; log "could not download the libjsonparser source package (apt's output: $apt_log)"; exit 1; }
    rm -rf "$work"
  fi
  json_parser_unpack "$third/download" "$third/json-parser" || exit 1
fi

# --- Groovy's parser ---------------------------------------------------------------
# The tests read build scripts with Groovy's own parser, through a small Java program
# compiled with the JDK that default-jdk-headless names: it must be a whole JDK.
if [ ! -x /usr/lib/jvm/default-java/bin/javac ] || [ ! -f /usr/share/groovy/lib/groovy-console.jar ]; then
  log "groovy or its JDK is incomplete: /usr/lib/jvm/default-java/bin/javac or /usr/share/groovy/lib/groovy-console.jar is missing"
  exit 1
fi
