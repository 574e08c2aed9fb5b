# shellcheck shell=bash
# Sourced by setup.sh: json-parser's sources, from Debian's source package, verified
# and with the upstream fixes the package carries applied.

# Both tarballs of the source package, with the SHA-256 hashes that the Debian
# archive's signed source index gives them (apt checks a download against them; these
# checks hold the files setup builds from to them again, whatever put them there).
jp_orig=libjsonparser_1.1.0.orig.tar.gz
jp_orig_sha256=5c278793269dbbf98d5f1592c797234581df69088d2838a14154b4af52ebd133
jp_debian=libjsonparser_1.1.0-2.debian.tar.xz
jp_debian_sha256=8f786df2fa7ef98376f05b03ad33eefbc70874258774ddd9833a717ffd6b2302

# Fails, naming the file, unless both tarballs are in DOWNLOADS with their hashes.
json_parser_check_tarballs() {
  local downloads=$1 pair file sum
  for pair in "$jp_orig $jp_orig_sha256" "$jp_debian $jp_debian_sha256"; do
    read -r file sum <<<"$pair"
    if [ ! -f "$downloads/$file" ]; then
      echo "json-parser: $downloads has no $file (the archive may carry another version)" >&2
      return 1
    fi
    if ! echo "$sum  $downloads/$file" | sha256sum -c --quiet - >/dev/null 2>&1; then
      echo "json-parser: $downloads/$file does not have the SHA-256 hash $sum; remove it to download it again" >&2
      return 1
    fi
  done
}

# Applies every patch (*.patch, *.diff) of PATCHES to the sources in SOURCE, in name
# order. A patch that does not apply whole is not applied at all, and stops the rest
# with its name: the parser must not be built without one of its fixes.
json_parser_apply_fixes() {
  local source=$1 patches=$2 p
  for p in "$patches"/*; do
    case "$p" in *.patch|*.diff) ;; *) continue ;; esac
    [ -f "$p" ] || continue
    if ! patch -d "$source" -p1 -s -N --dry-run <"$p" >/dev/null 2>&1 \
       || ! patch -d "$source" -p1 -s -N <"$p" >/dev/null 2>&1; then
      echo "json-parser: the patch $(basename "$p") does not apply to the sources; nothing is built from them" >&2
      return 1
    fi
  done
}

# Makes OUT (json.c and the rest of the sources) from the tarballs in DOWNLOADS, with
# the package's upstream fixes, including those its series leaves out. OUT is only
# replaced once everything succeeded.
json_parser_unpack() {
  local downloads=$1 out=$2
  json_parser_check_tarballs "$downloads" || return 1
  rm -rf "$out.tmp" && mkdir -p "$out.tmp/debian-pkg" || return 1
  tar -xzf "$downloads/$jp_orig" -C "$out.tmp" --strip-components=1 || return 1
  tar -xf "$downloads/$jp_debian" -C "$out.tmp/debian-pkg" || return 1
  json_parser_apply_fixes "$out.tmp" "$out.tmp/debian-pkg/debian/patches/upstream" || return 1
  rm -rf "$out" && mv "$out.tmp" "$out"
}
