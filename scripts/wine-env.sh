# shellcheck shell=bash
# Sourced by the scripts that run Windows programs: a Wine prefix and a Wine server of
# this run's own, and the helpers every script runs Wine through.
#
# One Wine server serves every program of its prefix, and ending it ends them all,
# whoever started them. So no two runs (two checkouts, two terminals, CI beside a
# developer) ever share a prefix:
#
#  - The template: one prefix per machine (TIDEWIRE_WINEPREFIX, by default
#    TIDEWIRE_CACHE/wineprefix), made once (20 to 60 s) and never run in. It is made
#    anew when it was left half-made (no completion mark) or when Wine was upgraded
#    since (Wine would otherwise update each copy on its first start).
#  - The run's prefix: wine_start copies the template into wine-runs/ beside it, in a
#    fraction of a second: Wine's program files (nearly all of the 590 MB) are hard
#    links to the template's, which Wine only reads; the registry and every other file
#    are copies of the run's own. wine_stop ends the run's server and removes its prefix.
#  - The run's server stops by itself after two idle minutes, so a run that was killed
#    leaves no server for long, and the next run removes the prefixes of runs that
#    ended once their servers are gone. Nothing here ever stops a server of another run.
#
# Helpers: wine_run runs one program with a time limit and its output without carriage
# returns, and reports a program whose server ended while it ran as not finished;
# wine_path gives a path as Wine names it (Z:\...). Running one test program by hand
# with them: docs/testing.md, "Running one test program".
source "$(dirname "${BASH_SOURCE[0]}")/cache.sh"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d"

wine_template="${TIDEWIRE_WINEPREFIX:-$TIDEWIRE_CACHE/wineprefix}"
wine_runs="$(dirname "$wine_template")/wine-runs"
# Written into the template once it has been made completely.
wine_template_mark="$wine_template/.tidewire-prefix-complete"
# Seconds the run's server stays up with no program running.
wine_server_idle=120
# The time limit of a program run with wine_run unless it gives one (seconds).
wine_time_limit=1800
# wine_run's status for a program that was still running when its Wine server ended
# (something outside the program stopped it): it did not finish, whatever wine said.
wine_status_disturbed=125
# wine_run's status for a program stopped at its time limit (timeout's own).
wine_status_time_limit=124
# wine_run's status for a program that ended well but whose output could not be passed
# on in full (a full disk, a closed pipe): the stand-in's own status for that.
wine_status_output_lost=6

wine_run_prefix=""
wine_last_end=0

# The file Wine compares with the prefix's .update-timestamp to decide whether the
# prefix needs updating to the installed Wine.
wine_inf() {
  local f
  for f in /usr/share/wine/wine.inf /usr/share/wine/wine/wine.inf /usr/lib/wine/wine.inf; do
    if [ -f "$f" ]; then echo "$f"; return 0; fi
  done
}

wine_template_current() {
  [ -f "$wine_template_mark" ] || return 1
  local inf stamp
  inf=$(wine_inf)
  [ -n "$inf" ] || return 0
  # Wine writes the time stamp with a Windows line end.
  stamp=$(tr -d '\r\n' < "$wine_template/.update-timestamp" 2>/dev/null) || return 1
  [ "$stamp" = "$(stat -c %Y "$inf")" ]
}

# Makes the template if it is missing, half-made or older than the installed Wine.
# Runs under an exclusive lock: a second run waits for the first to finish it.
wine_make_template() {
  local start=$SECONDS
  if [ -e "$wine_template" ]; then
    echo "wine: $wine_template was left unfinished or predates the installed Wine; making it anew" >&2
    # A server of a half-made template is the interrupted maker's: no program runs there.
    WINEPREFIX="$wine_template" wineserver -k >/dev/null 2>&1 || true  # fails when none runs
    rm -rf "$wine_template"
  fi
  echo "wine: creating the prefix template in $wine_template" >&2
  # wineboot returns before the server has written the registry to disk: wait for the
  # server to exit, then check that the registry files are there.
  # (Under Debian 12's own QEMU this takes about 15 minutes: the limit is twice that.)
  if ! { WINEPREFIX="$wine_template" timeout -k 10 1800 wineboot -i >/dev/null 2>&1 \
         && WINEPREFIX="$wine_template" timeout -k 10 1800 wineserver -w >/dev/null 2>&1; } \
     || [ ! -s "$wine_template/system.reg" ] || [ ! -s "$wine_template/user.reg" ]; then
    echo "wine: could not create the prefix in $wine_template" >&2
    return 1
  fi
  touch "$wine_template_mark"
  echo "wine: prefix template ready ($((SECONDS - start)) s)" >&2
}

# Wine's program files: shared between the template and its copies as hard links.
wine_shared_files=(-name '*.dll' -o -name '*.exe' -o -name '*.nls' -o -name '*.sys' -o -name '*.drv'
  -o -name '*.vxd' -o -name '*.ocx' -o -name '*.cpl' -o -name '*.acm' -o -name '*.tlb' -o -name '*.ds'
  -o -name '*.ax' -o -name '*.com')

# Copies the template into a new folder TO: program files as hard links (a plain copy
# where the file system has none), everything else (folders, the registry, the ini
# files, which Wine rewrites in place) as files of its own.
wine_copy_template() {
  local to=$1
  mkdir -p "$to" || return 1
  (cd "$wine_template" && find . -mindepth 1 \( -type d -o -type l -o -type f ! \( "${wine_shared_files[@]}" \) \) \
     -print0 | tar --null --no-recursion -T - -cf -) | tar -xf - -C "$to" || return 1
  (cd "$wine_template" && find . -type f \( "${wine_shared_files[@]}" \) -print0 \
     | xargs -0 -r cp -l --parents -t "$to" 2>/dev/null) \
    || (cd "$wine_template" && find . -type f \( "${wine_shared_files[@]}" \) -print0 \
     | xargs -0 -r cp -p --remove-destination --parents -t "$to")
}

# The start time of a running process, in clock ticks since boot (field 22 of
# /proc/PID/stat), which tells it from a later process given the same ID. Fails for a
# process that is gone or has ended and waits to be reaped.
wine_process_start() {
  local stat fields
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  read -ra fields <<<"$stat"
  case "${fields[0]}" in Z|X|x) return 1 ;; esac
  echo "${fields[19]}"
}

# The processes that run in PREFIX, one "PID START NAME" per line: the Wine server and
# every Windows program of the prefix carry WINEPREFIX=PREFIX in their environment.
wine_processes() {
  local prefix=$1 files f pid start name
  files=$(grep -lzx -F -e "WINEPREFIX=$prefix" /proc/[0-9]*/environ 2>/dev/null || true)
  for f in $files; do
    pid=${f#/proc/}; pid=${pid%/environ}
    start=$(wine_process_start "$pid") || continue
    # The name the program gives itself (at most 15 bytes): its command line starts
    # with the emulator's path where the kernel runs 32-bit programs through it.
    name=$(cat "/proc/$pid/comm" 2>/dev/null || true)
    echo "$pid $start ${name%% *}"
  done
}

# The process ID of the Wine server of PREFIX, if one runs.
wine_server_pid() {
  local found
  found=$(wine_processes "$1" | awk '$3 ~ /wineserver/ { print $1; exit }')
  [ -n "$found" ] && echo "$found"
}

# Removes the prefixes of runs that ended (their script is gone) once no server runs
# in them. A run killed while its server still had programs waits for a later run.
wine_remove_ended_runs() {
  local d name pid start
  for d in "$wine_runs"/run-*; do
    [ -d "$d" ] && [ "$d" != "$wine_run_prefix" ] || continue
    name=${d##*/run-}; pid=${name%%-*}; start=${name#*-}
    if [ "$(wine_process_start "$pid" || true)" = "$start" ]; then continue; fi
    [ -z "$(wine_processes "$d")" ] || continue
    rm -rf "$d"
  done
}

# Starts this run's server (it runs in the background and ends itself when idle).
wine_server_start() {
  wineserver -p"$wine_server_idle" </dev/null >/dev/null 2>&1 || true  # fails when one runs already
  # It goes to the background before it has settled in its folder.
  local tries
  for tries in $(seq 100); do
    wine_server_pid "$WINEPREFIX" >/dev/null && return 0
    sleep 0.1
  done
  echo "wine: the Wine server for $WINEPREFIX did not start" >&2
  return 1
}

# Gives this run a prefix of its own, with its server up and Wine's services started.
wine_start() {
  if [ -n "$wine_run_prefix" ]; then return 0; fi
  mkdir -p "$wine_runs" || return 1
  local me
  me=$(wine_process_start $$) || { echo "wine: cannot read this shell's process start time" >&2; return 1; }
  {
    if ! flock -s 9 || ! wine_template_current; then
      flock -x 9 || return 1
      wine_template_current || wine_make_template || return 1
      flock -s 9 || return 1
    fi
    wine_remove_ended_runs
    wine_run_prefix="$wine_runs/run-$$-$me"
    rm -rf "$wine_run_prefix"
    wine_copy_template "$wine_run_prefix" \
      || { echo "wine: could not copy $wine_template to $wine_run_prefix" >&2; rm -rf "$wine_run_prefix"; wine_run_prefix=""; return 1; }
  } 9>"$wine_template.lock"
  export WINEPREFIX="$wine_run_prefix"
  wine_server_start || { wine_stop; return 1; }
  # A first program brings up Wine's own services; later programs find them running.
  # Its exit status is cmd's and says nothing of Wine: a Wine that cannot start at all
  # shows in the next program, whose failure is reported.
  timeout -k 10 300 wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  wine_last_end=$SECONDS
}

# Ends this run's server and every program still running in its prefix, and removes
# the prefix. Touches no other run's processes: only those of this run's own prefix.
wine_stop() {
  [ -n "$wine_run_prefix" ] || return 0
  WINEPREFIX="$wine_run_prefix" wineserver -k >/dev/null 2>&1 || true  # fails when it had already stopped
  # A program that does not end when its server asks it to (and the server, which waits
  # for its programs) is ended by its process ID; the prefix is not removed under a
  # server that could serve a later prefix given the same inode.
  local tries left pid start _
  for tries in $(seq 50); do
    left=$(wine_processes "$wine_run_prefix")
    [ -n "$left" ] || break
    if [ "$tries" -eq 30 ]; then
      while read -r pid start _; do
        if [ "$(wine_process_start "$pid" || true)" = "$start" ]; then kill -9 "$pid" 2>/dev/null || true; fi
      done <<<"$left"
    fi
    sleep 0.1
  done
  [ -z "$left" ] || { echo "wine: processes of $wine_run_prefix did not end; it is left for a later run to remove" >&2; wine_run_prefix=""; return 0; }
  rm -rf "$wine_run_prefix"
  wine_run_prefix=""
}

# A Unix path as Wine names it: Z: and backslashes (relative paths are taken from the
# current folder).
wine_path() {
  local p=$1
  [ "${p:0:1}" = / ] || p="$PWD/$p"
  p="Z:$p"
  echo "${p//\//\\}"
}

# wine_run [--limit SECONDS] [--out FILE] [--err FILE] PROGRAM [ARGUMENT...]
# Runs a Windows program in this run's prefix, stopped after SECONDS (default
# wine_time_limit). Its standard output goes to FILE (default: this standard output)
# and its standard error to the --err file (default: this standard error), both
# without carriage returns. The status is the program's; wine_status_output_lost when
# the program ended well but its output could not be written; wine_status_time_limit when
# it was stopped at its limit; wine_status_disturbed when its Wine server ended while
# it ran: a program stopped that way can leave wine with status 0, and it never counts
# as finished.
wine_run() {
  local limit=$wine_time_limit out="" err=""
  while [ $# -gt 0 ]; do
    case "$1" in
      --limit) limit=$2; shift 2 ;;
      --out) out=$2; shift 2 ;;
      --err) err=$2; shift 2 ;;
      *) break ;;
    esac
  done
  [ -n "$wine_run_prefix" ] || { echo "wine: wine_start must come before wine_run" >&2; return 1; }
  # A server idle for nearly its whole idle time may end before the program reaches
  # it: wait for it to end and start a new one, so that the server seen before the
  # program is the one it runs on.
  if [ $((SECONDS - wine_last_end)) -ge $((wine_server_idle - 20)) ]; then
    wineserver -w >/dev/null 2>&1 || true
  fi
  wine_server_pid "$WINEPREFIX" >/dev/null || wine_server_start || return 1
  # The server and Wine's services as they were before the program: both go when the
  # server ends or is told to end its programs (wineserver -k).
  local before
  before=$(wine_processes "$WINEPREFIX" | awk '$3 ~ /wineserver|services\.exe/ { print $1, $2 }')
  local raw_err rc=0 passed=0 statuses
  raw_err=$(mktemp) || return 1
  # The output goes on without carriage returns; when that fails, the output is lost
  # whatever the program said, and a program that ended well is not taken as done.
  if [ -n "$out" ]; then
    timeout --foreground -k 10 "$limit" wine "$@" >"$out.raw" 2>"$raw_err" || rc=$?
    tr -d '\r' <"$out.raw" >"$out" || passed=$?
    rm -f "$out.raw"
  else
    if timeout --foreground -k 10 "$limit" wine "$@" 2>"$raw_err" | tr -d '\r'; then
      statuses=("${PIPESTATUS[@]}")
    else
      statuses=("${PIPESTATUS[@]}")
    fi
    rc=${statuses[0]}
    passed=${statuses[1]}
  fi
  if [ -n "$err" ]; then tr -d '\r' <"$raw_err" >"$err"; else tr -d '\r' <"$raw_err" >&2; fi
  rm -f "$raw_err"
  wine_last_end=$SECONDS
  if [ "$passed" -ne 0 ] && [ "$rc" -eq 0 ]; then
    echo "wine: the output of $(basename "$1") could not be written in full" >&2
    rc=$wine_status_output_lost
  fi
  if [ "$rc" -eq 124 ] || [ "$rc" -eq 137 ]; then
    echo "wine: $(basename "$1") was stopped at its time limit of $limit s" >&2
    return "$wine_status_time_limit"
  fi
  # A server told to end its programs ends the program first and itself and the
  # services just after: they are given half a second to show it.
  local pid start gone=0 tries
  for tries in 1 2 3 4 5 6 7 8 9 10; do
    while read -r pid start; do
      if [ -n "$pid" ] && [ "$(wine_process_start "$pid" || true)" != "$start" ]; then gone=1; fi
    done <<<"$before"
    [ "$gone" -eq 0 ] || break
    sleep 0.05
  done
  if [ "$gone" -eq 1 ]; then
    echo "wine: $(basename "$1") did not finish: its Wine server ended, or ended its programs, while it ran (wine gave status $rc)" >&2
    return "$wine_status_disturbed"
  fi
  return "$rc"
}
