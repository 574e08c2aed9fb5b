#!/usr/bin/env bash
# The fresh-machine check: runs the README's two commands, exactly as the README gives
# them, as root in a plain Debian 12 root made with Debian's mmdebstrap (variant apt,
# plus git and ca-certificates: nothing else a new machine would not have), on a clone
# of the committed HEAD, and compares the results with this checkout's own run:
#
#  - the first command (build and run) exits 0 and prints the editor's view;
#  - the second (every test) exits 0 and ends with the same "N passed, 0 failed" line
#    as `bash scripts/test.sh` printed here (build/test-results/summary.txt);
#  - the library built inside is byte for byte build/windows/bin/Tidewire.mfx.
#
#   bash scripts/fresh-machine.sh [--keep-root]
#
# Run `bash scripts/test.sh` first (CI does, through .ci/run). Needs root (chroot,
# mounts). The base root is made once per machine and kept as a tarball in the cache
# (TIDEWIRE_CACHE/fresh-machine/, made anew when its sources change); the .deb files
# the commands download are kept there too, and apt checks each against the signed
# package lists before using it. Every run unpacks a new root, mounts /proc (without
# the mounts below it, such as the machine's binfmt_misc), /sys, /dev and /dev/pts into it, and unmounts and removes it at the end whatever happens
# (--keep-root keeps it, unmounted, for a look). The machine's own apt configuration
# is only read.
set -euo pipefail
shopt -s inherit_errexit
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$here"
source scripts/cache.sh
source scripts/apt-sources.sh
source scripts/help.sh

keep_root=0
for arg in "$@"; do
  case "$arg" in
    --keep-root) keep_root=1 ;;
    -h|--help) print_script_help "$0"; exit 0 ;;
    *) echo "fresh-machine: unknown option $arg (try --help)" >&2; exit 2 ;;
  esac
done

log() { echo "fresh-machine: $*"; }
fail() { echo "fresh-machine: FAILED: $*"; exit 1; }
elapsed() { local s=$(($(date +%s) - $1)); printf '%dm%02ds' $((s / 60)) $((s % 60)); }

[ "$(id -u)" -eq 0 ] || fail "run as root (it makes a chroot and mounts into it)"

# --- what the run here gave ------------------------------------------------------
outside_summary="$here/build/test-results/summary.txt"
outside_library="$here/build/windows/bin/Tidewire.mfx"
[ -s "$outside_summary" ] && [ -f "$outside_library" ] \
  || fail "no results of a run here: run 'bash scripts/test.sh' first ($outside_summary, $outside_library)"
expected_line=$(cat "$outside_summary")
case "$expected_line" in
  *" passed, 0 failed"*) ;;
  *) fail "the run here did not pass ($expected_line): nothing to compare with" ;;
esac
if [ -n "$(git status --porcelain --untracked-files=no)" ]; then
  log "note: this checkout has uncommitted changes; the fresh root gets the committed HEAD only"
fi
head_commit=$(git rev-parse HEAD)

# The README's two commands: the first two indented lines of its "Commands" section.
readme_commands=$(awk '/^## Commands/ { on = 1; next } on && /^## / { exit }
  on && /^    [^ ]/ { sub(/^    /, ""); print }' README.md | sed -n 1,2p)
run_command=$(sed -n 1p <<<"$readme_commands")
test_command=$(sed -n 2p <<<"$readme_commands")
[ -n "$run_command" ] && [ -n "$test_command" ] || fail "README.md has no two commands in its Commands section"

# --- the base root, made once per machine ------------------------------------------
cache="$TIDEWIRE_CACHE/fresh-machine"
mkdir -p "$cache/archives/partial"
sources=""
for suite in bookworm bookworm-updates bookworm-security; do
  archive=$(debian_archive "$suite")
  [ -n "$archive" ] || continue
  read -r uri key <<<"$archive"
  sources+="deb ${key:+[signed-by=$key] }$uri $suite main"$'\n'
done
grep -q ' bookworm main$' <<<"$sources" || fail "no Debian 12 archive in this machine's apt sources"
base="$cache/bookworm-base.tar"
printf '%s' "$sources" > "$cache/sources.wanted"
if [ ! -s "$base" ] || ! cmp -s "$cache/sources.wanted" "$cache/bookworm-base.sources"; then
  if ! command -v mmdebstrap >/dev/null; then
    log "installing mmdebstrap"
    apt-get update -qq && DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends mmdebstrap >/dev/null \
      || fail "could not install mmdebstrap"
  fi
  log "making the base root (Debian 12, variant apt, with git and ca-certificates; once per machine)"
  start=$(date +%s)
  rm -f "$cache/base.tmp.tar"
  printf '%s' "$sources" | mmdebstrap --quiet --variant=apt --include=ca-certificates,git \
      bookworm "$cache/base.tmp.tar" - || fail "mmdebstrap could not make the base root"
  mv "$cache/base.tmp.tar" "$base"
  mv "$cache/sources.wanted" "$cache/bookworm-base.sources"
  log "base root made in $(elapsed "$start")"
fi

# --- a new root for this run, removed whatever happens -----------------------------
root=$(mktemp -d "$cache/root.XXXXXX")
mounts=()
cleanup() {
  local rc=$? m i p
  # Whatever still runs in the root (a Wine server or service left behind) goes first.
  for p in /proc/[0-9]*; do
    if [ "$(readlink "$p/root" 2>/dev/null)" = "$root" ]; then kill -9 "${p#/proc/}" 2>/dev/null || true; fi
  done
  for ((i = ${#mounts[@]} - 1; i >= 0; i--)); do
    m=${mounts[$i]}
    umount -R "$m" 2>/dev/null || umount -R -l "$m" 2>/dev/null || true  # reported below if still mounted
  done
  # Never remove a tree that still has something mounted in it (its /dev would be the
  # machine's own).
  if findmnt -rn -o TARGET | grep -q "^$root/"; then
    echo "fresh-machine: $root still has mounts; NOT removed (unmount them, then remove it)"
    rc=1
  elif [ "$keep_root" -eq 1 ]; then
    echo "fresh-machine: root kept in $root"
  else
    rm -rf --one-file-system "$root"
  fi
  exit "$rc"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

start=$(date +%s)
tar -xf "$base" -C "$root" || fail "cannot unpack $base"
# /proc goes in alone, without what is mounted below it here (binfmt_misc, where the
# machine has it mounted), as on a new machine: where Wine needs the emulator, setup
# must mount binfmt_misc itself. Private, so that its mount stays in the root.
mkdir -p "$root/proc"
mount --bind /proc "$root/proc" && mount --make-private "$root/proc" || fail "cannot mount /proc into $root"
mounts+=("$root/proc")
if findmnt -rn -o TARGET | grep -q "^$root/proc/"; then fail "$root/proc has mounts below it: the root would not be a new machine's"; fi
for m in sys dev dev/pts; do
  mkdir -p "$root/$m"
  mount --rbind "/$m" "$root/$m" && mount --make-rslave "$root/$m" || fail "cannot mount /$m into $root"
  mounts+=("$root/$m")
done
cp /etc/resolv.conf "$root/etc/resolv.conf"
# The downloaded packages are kept between runs; apt verifies each against the signed
# lists before it installs it.
mkdir -p "$root/var/cache/apt/archives"
mount --bind "$cache/archives" "$root/var/cache/apt/archives" || fail "cannot mount the package cache"
mounts+=("$root/var/cache/apt/archives")
git clone -q --no-hardlinks "$here" "$root/root/tidewire" || fail "cannot clone $here"
git -C "$root/root/tidewire" checkout -q --detach "$head_commit"
log "root ready in $(elapsed "$start") ($root, commit ${head_commit:0:12})"

# Runs a command in the root as a new user's root shell would: a login environment of
# its own, nothing of this shell's.
in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root TERM=dumb LANG=C.UTF-8 \
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    bash -c "cd /root/tidewire && $1"
}

logs="$here/build/fresh-machine"
rm -rf "$logs" && mkdir -p "$logs"
verdict=0

log "1/2: $run_command"
start=$(date +%s)
rc=0; in_root "$run_command" > "$logs/run.out" 2> "$logs/run.err" < /dev/null || rc=$?
run_time=$(elapsed "$start")
log "1/2: exit $rc in $run_time (output in $logs/run.out, errors in $logs/run.err)"
if [ "$rc" -ne 0 ]; then
  tail -20 "$logs/run.err"; log "the first command failed"; verdict=1
elif ! grep -q '^== About ==$' "$logs/run.out" || ! grep -q '^== Actions, conditions and expressions ==$' "$logs/run.out" \
     || ! grep -q '^== Property sheet ==$' "$logs/run.out"; then
  head -20 "$logs/run.out"; log "the first command did not print the editor's view"; verdict=1
else
  log "1/2: printed the editor's view ($(wc -l < "$logs/run.out") lines)"
fi

log "2/2: $test_command"
start=$(date +%s)
rc=0; in_root "$test_command" > "$logs/test.out" 2>&1 < /dev/null || rc=$?
test_time=$(elapsed "$start")
closing=$(tail -1 "$logs/test.out")
log "2/2: exit $rc in $test_time: $closing (whole output in $logs/test.out)"
if [ "$rc" -ne 0 ]; then
  tail -30 "$logs/test.out"; log "the second command failed"; verdict=1
elif [ "$closing" != "$expected_line" ]; then
  log "its closing line differs from the run here: '$closing' there, '$expected_line' here"; verdict=1
fi

if findmnt -rn -o TARGET "$root/proc/sys/fs/binfmt_misc" >/dev/null; then
  log "setup mounted binfmt_misc in the root itself (this kernel needs the emulator for Wine)"
else
  log "binfmt_misc was not needed in the root (this kernel runs 32-bit programs itself)"
fi

inside_library="$root/root/tidewire/build/windows/bin/Tidewire.mfx"
if [ ! -f "$inside_library" ]; then
  log "no library was built in the fresh root"; verdict=1
elif cmp -s "$inside_library" "$outside_library"; then
  log "the library built there is byte for byte the one built here ($(stat -c %s "$outside_library") bytes)"
else
  cp "$inside_library" "$logs/Tidewire.fresh.mfx"
  log "the library built there differs from the one built here (kept as $logs/Tidewire.fresh.mfx)"; verdict=1
fi

echo
echo "fresh machine: '$run_command' $run_time, '$test_command' $test_time"
if [ "$verdict" -eq 0 ]; then
  echo "fresh machine: passed"
else
  echo "fresh machine: FAILED"
fi
exit "$verdict"
