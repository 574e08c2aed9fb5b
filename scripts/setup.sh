#!/usr/bin/env bash
# Installs everything Tidewire needs to build and test, from Debian's packages only.
# Run as root on Debian 12. Quick and silent when everything is already there.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
third="$here/build/third_party"
jp_sha256=5c278793269dbbf98d5f1592c797234581df69088d2838a14154b4af52ebd133

log() { echo "setup: $*" >&2; }
as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

# With --release, also what scripts/release.sh needs: the help compiler (chmcmd), an
# independent help file reader, Python and unzip.
release_pkgs=()
if [ "${1:-}" = "--release" ]; then release_pkgs=(fp-utils libchm-bin python3 unzip); fi

need_pkgs=()
have() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
for p in g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix binutils-mingw-w64-i686 \
         wine wine32:i386 cmake ninja-build googletest clang libclang-rt-14-dev \
         libbenchmark-dev dpkg-dev xz-utils "${release_pkgs[@]}"; do
  have "$p" || need_pkgs+=("$p")
done

if [ ${#need_pkgs[@]} -gt 0 ]; then
  log "installing ${need_pkgs[*]}"
  if ! dpkg --print-foreign-architectures | grep -qx i386; then
    as_root dpkg --add-architecture i386
  fi
  export DEBIAN_FRONTEND=noninteractive
  as_root apt-get update -qq
  as_root apt-get install -y -qq --no-install-recommends "${need_pkgs[@]}" >/dev/null
fi

# Wine's 32-bit side is an i386 Linux program. Where the kernel cannot run i386
# programs itself (no IA-32 emulation), they run through qemu's user-mode emulator,
# registered with the kernel's binfmt_misc.
if ! /lib/ld-linux.so.2 --version >/dev/null 2>&1; then
  if ! have qemu-user-static; then
    log "this kernel does not run 32-bit programs: installing qemu-user-static for Wine"
    export DEBIAN_FRONTEND=noninteractive
    as_root apt-get install -y -qq --no-install-recommends qemu-user-static >/dev/null
  fi
  binfmt=/proc/sys/fs/binfmt_misc
  [ -e "$binfmt/register" ] || as_root mount -t binfmt_misc binfmt_misc "$binfmt"
  i386_magic='\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00'
  i386_mask='\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'
  [ -e "$binfmt/tidewire-i386-exec" ] || echo ":tidewire-i386-exec:M::${i386_magic}\x02\x00\x03\x00:${i386_mask}:/usr/bin/qemu-i386-static:F" \
    | as_root tee "$binfmt/register" >/dev/null
  [ -e "$binfmt/tidewire-i386-dyn" ] || echo ":tidewire-i386-dyn:M::${i386_magic}\x03\x00\x03\x00:${i386_mask}:/usr/bin/qemu-i386-static:F" \
    | as_root tee "$binfmt/register" >/dev/null
  /lib/ld-linux.so.2 --version >/dev/null 2>&1 || { log "cannot run 32-bit programs, even through qemu"; exit 1; }
fi

# json-parser comes from Debian's source package; it is unpacked into the build tree,
# never committed.
if [ ! -f "$third/json-parser/json.c" ]; then
  src_list=/etc/apt/sources.list.d/tidewire-deb-src.sources
  if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
    log "adding deb-src entries for the Debian archive"
    awk 'BEGIN{RS=""; ORS="\n\n"} /Types: deb/ && /debian/ {sub(/Types: deb/, "Types: deb-src"); print}' \
      /etc/apt/sources.list.d/debian.sources | as_root tee "$src_list" >/dev/null
    as_root apt-get update -qq
  fi
  mkdir -p "$third/download"
  (cd "$third/download" && apt-get source --download-only -qq libjsonparser >/dev/null 2>&1) || {
    log "could not download the libjsonparser source package"; exit 1; }
  tarball=$(ls "$third"/download/libjsonparser_*.orig.tar.gz | head -1)
  echo "$jp_sha256  $tarball" | sha256sum -c --quiet - || { log "checksum mismatch for $tarball"; exit 1; }
  rm -rf "$third/json-parser.tmp" && mkdir -p "$third/json-parser.tmp"
  tar -xzf "$tarball" -C "$third/json-parser.tmp" --strip-components=1
  debtar=$(ls "$third"/download/libjsonparser_*.debian.tar.* | head -1)
  mkdir -p "$third/json-parser.tmp/debian-pkg" && tar -xf "$debtar" -C "$third/json-parser.tmp/debian-pkg"
  # Apply every upstream fix the package carries, including those its series leaves out.
  for p in "$third"/json-parser.tmp/debian-pkg/debian/patches/upstream/*.patch \
           "$third"/json-parser.tmp/debian-pkg/debian/patches/upstream/*.diff; do
    [ -f "$p" ] || continue
    patch -d "$third/json-parser.tmp" -p1 -s -N < "$p" >/dev/null || log "patch did not apply cleanly: $(basename "$p")"
  done
  rm -rf "$third/json-parser" && mv "$third/json-parser.tmp" "$third/json-parser"
fi
