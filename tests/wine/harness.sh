# Wine test harness: source it from a bash test script, then
#
#   wine_setup                      own work dir, Xvfb display and WINEPREFIX;
#                                   cleans up by itself when the script exits
#   wine_run PROG.exe ARGS...       runs in the foreground, returns its exit code
#   wine_start PROG.exe ARGS...     runs in the background; its pid is in WINE_PID
#   wine_wait_exit PID TIMEOUT_S    returns the program's exit code; on time-out
#                                   prints a message and returns 124
#   wine_install FILE [WINDIR]      copies FILE into the prefix (default C:\orv)
#                                   and prints its Windows path, for wine_run
#   wine_screenshot OUT.png         the whole screen of the test's display
#   wine_switch_display WxH         ends the prefix's programs (and so its desktop)
#                                   and moves the test to a new display of that size
#   wine_setup_second               a second participant's own Xvfb display and
#                                   WINEPREFIX (WINE_WORK/prefix2), for a test
#                                   with two Windows clients (the clipboard and
#                                   the pointer belong to a display)
#   wine_second COMMAND ARGS...     runs a command (a harness or test function,
#                                   or a program) with the second display and
#                                   prefix; wine_start's WINE_PID is kept
#   wine_cleanup                    ends the programs of both prefixes, the Xvfb
#                                   servers and the work dir (kept when
#                                   ORV_KEEP_WINE_WORK=1)
#
# After wine_setup: WINE_WORK is the test's scratch dir (the prefix sits in
# WINE_WORK/prefix), and DISPLAY, WINEPREFIX, WINEDEBUG, WINEDLLOVERRIDES are
# exported. A script that must undo things of its own defines wine_test_cleanup;
# wine_cleanup calls it first. Do not set an EXIT trap after wine_setup.
#
# With set -e, call a program whose code matters as `rc=0; wine_run x.exe || rc=$?`.
#
# The language comes from the caller's LANG (de_DE.UTF-8 gives language id
# 0407, fr_FR.UTF-8 040C; none gives C.UTF-8, i.e. English 0409). Wine reads it
# through the C library, so the locale must be installed (scripts/setup
# generates de_DE, fr_FR and en_US); wine_setup refuses a LANG whose locale is
# missing instead of quietly running in English.
#
# Programs run with the loader of their own kind: /usr/lib/wine/wine for a PE32
# (i686, the shipped build), /usr/lib/wine/wine64 for a PE32+ (x86_64). The
# template prefix is made with the 32-bit loader (`wine wineboot -i`), which
# gives a prefix that runs both kinds; a machine that runs no 32-bit code
# (wine_runs_i386 fails) makes it with wine64 and can run only x86_64 programs.
#
# Settings: ORV_WINE_WORK (parent of work dirs, default $TMPDIR or /tmp),
# ORV_WINE_TEMPLATE (the shared template prefix, default <repo>/build/wine-template),
# ORV_KEEP_WINE_WORK=1 (keep the work dir for inspection), ORV_WINE_SCREEN
# (the display's size, default 1024x768).

WINE_LOADER32=/usr/lib/wine/wine
WINE_LOADER64=/usr/lib/wine/wine64
WINE_SERVER=/usr/lib/wine/wineserver
_wine_repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
: "${ORV_WINE_TEMPLATE:=$_wine_repo/build/wine-template}"

# Bump when the template recipe below changes, so old templates are redone.
_wine_recipe=3
WINE_WORK=
WINE_PID=
WINE_DISPLAY2=
WINE_PREFIX2=
_wine_pids=()
_wine_prefixes=()
_wine_xvfb_pid=
_wine_xvfb_pids=()
_wine_cleaned=0

_wine_log() { echo "harness: $*" >&2; }

# Succeeds when this machine runs 32-bit x86 code, which Wine's i386 loader
# (and so every i686 Windows program) needs. Some kernels have IA-32
# emulation switched off: there execve of an i386 program fails with
# "Exec format error".
wine_runs_i386() {
  "$WINE_LOADER32" --version >/dev/null 2>&1
}

# The loader for PROG (a Linux path or a C:\ path of the prefix): wine64 for a
# PE32+ file (machine 0x8664 in its COFF header), the i386 loader for a PE32;
# a name that is no file here (Wine's own reg, ...) gets the template's loader.
wine_loader_for() {
  local prog=$1 pe machine
  case $prog in
    [Cc]:\\*) prog=${prog:2} && prog=$WINEPREFIX/drive_c${prog//\\//} ;;
  esac
  if [ ! -f "$prog" ]; then
    _wine_template_loader
    return
  fi
  pe=$(od -An -t u4 -j 60 -N 4 "$prog" 2>/dev/null | tr -d ' ')
  machine=$([ -n "$pe" ] && od -An -t x2 -j $((pe + 4)) -N 2 "$prog" 2>/dev/null | tr -d ' ')
  if [ "$machine" = 8664 ]; then echo "$WINE_LOADER64"; else echo "$WINE_LOADER32"; fi
}

# The loader that makes the template prefix, and names its kind in the stamp.
_wine_template_loader() {
  if wine_runs_i386; then echo "$WINE_LOADER32"; else echo "$WINE_LOADER64"; fi
}

# LANG alone sets the language: LC_* and LANGUAGE from the calling environment
# (a CI's global LC_ALL) would override a test's LANG, so they are dropped. No
# LANG or plain C becomes C.UTF-8: under C, Wine turns non-ASCII arguments and
# file names into garbage. A LANG whose locale is missing stops the test (exit 2):
# Wine would quietly fall back to English and a language test would mislead.
_wine_prepare_locale() {
  local var want have
  for var in $(compgen -e); do
    case $var in LC_* | LANGUAGE) unset "$var" ;; esac
  done
  case ${LANG:-} in
    '' | C | POSIX) export LANG=C.UTF-8 ;;
    C.*) ;;
    *)
      # locale -a spells de_DE.UTF-8 as de_DE.utf8.
      want=${LANG,,}
      want=${want/utf-8/utf8}
      while read -r have; do
        [ "${have,,}" = "$want" ] && return 0
      done < <(locale -a 2>/dev/null)
      _wine_log "locale $LANG is not installed (run scripts/setup)"
      exit 2
      ;;
  esac
}

# Starts Xvfb on the first free display; -displayfd lets Xvfb choose and tell
# us, so parallel tests never race for a number.
_wine_start_xvfb() {  # [WxH]
  local size=${1:-${ORV_WINE_SCREEN:-1024x768}} number_file=$WINE_WORK/display i
  : >"$number_file"
  # -noreset: the server would otherwise reset whenever its last client leaves.
  Xvfb -displayfd 3 -screen 0 "${size}x24" -nolisten tcp -noreset 3>"$number_file" \
    >"$WINE_WORK/xvfb.log" 2>&1 &
  _wine_xvfb_pid=$!
  _wine_xvfb_pids+=("$_wine_xvfb_pid")
  for ((i = 0; i < 200; i++)); do
    # The number is written, followed by a newline, once the server accepts clients.
    if [ "$(wc -l <"$number_file")" -ge 1 ]; then
      DISPLAY=:$(head -n 1 "$number_file")
      export DISPLAY
      return 0
    fi
    kill -0 "$_wine_xvfb_pid" 2>/dev/null || break
    sleep 0.05
  done
  _wine_log "Xvfb did not start:"
  cat "$WINE_WORK/xvfb.log" >&2
  exit 1
}

_wine_template_stamp() {
  local loader
  loader=$(_wine_template_loader)
  echo "recipe=$_wine_recipe ${loader##*/} $("$loader" --version) $(stat -c %Y /usr/share/wine/wine.inf)"
}

# Builds the template prefix from scratch. Runs in a subshell under English
# (C.UTF-8), whatever the test's LANG, because wineboot writes the language of
# the moment into the registry and folder names.
_wine_make_template() {
  local tpl=$1 loader
  loader=$(_wine_template_loader)
  rm -rf "$tpl"
  # Each step is chained with &&: a caller's `wine_setup || ...` would switch
  # set -e off in here.
  (
    unset LC_ALL LC_MESSAGES LC_CTYPE LANGUAGE
    export LANG=C.UTF-8 WINEPREFIX=$tpl
    cd / &&
      "$loader" wineboot -i >"$tpl.log" 2>&1 &&
      cp /usr/share/wine/fonts/tahoma*.ttf /usr/share/wine/fonts/wingding.ttf "$tpl/drive_c/windows/Fonts/" &&
      # Wine's own crash dialog would hide a crash from the program's handler.
      "$loader" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f >/dev/null &&
      # Xvfb runs no window manager. Managed windows would leave their frame and
      # caption to one (screenshots without title bars) and wait 2 s for its
      # acknowledgement whenever a window is hidden; unmanaged, Wine draws them.
      "$loader" reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null &&
      # Until the server has ended, the registry may not be on disk yet.
      "$WINE_SERVER" -w &&
      # Z: maps the whole Linux root into the Windows program's view.
      rm -f "$tpl/dosdevices/z:"
  ) || {
    _wine_log "could not create the template prefix $tpl:"
    cat "$tpl.log" >&2
    exit 1
  }
  _wine_template_stamp >"$tpl/.orv-template-complete"
}

# The template is made once per build tree; a lock makes parallel tests wait
# for the first one, and a template without its marker (a creator that died
# half-way) or from another Wine version is made again.
_wine_ensure_template_and_copy() {
  local tpl=$ORV_WINE_TEMPLATE dest=$1 lock_fd
  mkdir -p "$(dirname "$tpl")"
  exec {lock_fd}>"$tpl.lock"
  flock -w 600 "$lock_fd" || { _wine_log "timed out waiting for $tpl.lock"; exit 1; }
  if [ "$(cat "$tpl/.orv-template-complete" 2>/dev/null)" != "$(_wine_template_stamp)" ]; then
    _wine_log "creating the template prefix $tpl"
    _wine_make_template "$tpl"
  fi
  _wine_copy_prefix "$tpl" "$dest"
  exec {lock_fd}>&-
}

# A full copy is 700 MB and takes seconds, nearly all of it Wine's own DLLs
# and programs, which nothing writes to. Those are hard-linked (the template
# stamp includes Wine's version, so an upgrade rebuilds the template rather
# than rewriting linked files); every other file is a real copy the test may change.
_wine_copy_prefix() {
  local tpl=$1 dest=$2
  cp -a -l "$tpl" "$dest" &&
    (cd "$tpl" && find . -type f ! -name '*.dll' ! -name '*.exe' ! -name '*.drv' ! -name '*.sys' \
      ! -name '*.nls' ! -name '*.ocx' ! -name '*.acm' ! -name '*.cpl' ! -name '*.ttf' -print0 |
      xargs -0 -r cp -a --parents --remove-destination -t "$dest") &&
    rm -f "$dest/.orv-template-complete" ||
    { _wine_log "could not copy $tpl to $dest"; exit 1; }
}

wine_setup() {
  _wine_prepare_locale
  local parent=${ORV_WINE_WORK:-${TMPDIR:-/tmp}}
  mkdir -p "$parent"
  WINE_WORK=$(mktemp -d "$parent/orv-wine.XXXXXX")
  trap wine_cleanup EXIT
  # Without these traps bash dies on the signal and skips the EXIT trap.
  trap 'exit 130' INT
  trap 'exit 143' TERM
  _wine_start_xvfb
  # Quiet: Wine's fixme/err chatter would bury the test's own output.
  export WINEDEBUG=-all
  # No Mono or Gecko install prompts (they would block wineboot), and no menu
  # entries or file associations written into the Linux user's home.
  export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
  _wine_ensure_template_and_copy "$WINE_WORK/prefix"
  export WINEPREFIX=$WINE_WORK/prefix
  _wine_prefixes+=("$WINEPREFIX")
  # One server for the whole test: Debian's wrapper starts it with -p0, so it
  # would end with each program and the next one would pay a second for a
  # fresh start. Not forever: if the test is killed outright (a ctest time-out
  # kills without a trap), the server and Wine's own services end 30 s later.
  "$WINE_SERVER" -p30
}

# The first display and prefix stay the test's own; the second pair is
# made the same way and used through wine_second.
wine_setup_second() {
  local first_display=$DISPLAY
  _wine_start_xvfb
  WINE_DISPLAY2=$DISPLAY
  DISPLAY=$first_display
  export DISPLAY
  _wine_ensure_template_and_copy "$WINE_WORK/prefix2"
  WINE_PREFIX2=$WINE_WORK/prefix2
  _wine_prefixes+=("$WINE_PREFIX2")
  WINEPREFIX=$WINE_PREFIX2 "$WINE_SERVER" -p30
}

# In this shell, not a subshell, so that what the command sets (WINE_PID,
# the pids to wait for) stays; the first pair comes back whatever happens.
wine_second() {
  [ -n "$WINE_PREFIX2" ] || { _wine_log "wine_second before wine_setup_second"; return 2; }
  local first_display=$DISPLAY first_prefix=$WINEPREFIX rc=0
  export DISPLAY=$WINE_DISPLAY2 WINEPREFIX=$WINE_PREFIX2
  "$@" || rc=$?
  export DISPLAY=$first_display WINEPREFIX=$first_prefix
  return "$rc"
}

# Programs start in C:\ : a Linux directory has no drive letter without Z:, and
# Wine would hand the program an odd "unix\..." current directory (or warn and
# use C:\windows). A relative program path is made absolute first.
_wine_exec() {
  local prog=$1
  shift
  [[ $prog == /* || ! -e $prog ]] || prog=$PWD/$prog
  local loader
  loader=$(wine_loader_for "$prog")
  cd "$WINEPREFIX/drive_c" && exec "$loader" "$prog" "$@"
}

wine_run() {
  (_wine_exec "$@")
}

wine_start() {
  (_wine_exec "$@") &
  WINE_PID=$!
  _wine_pids+=("$WINE_PID")
}

# Copies FILE into the prefix (default C:\orv) and prints its Windows path.
# A program run from a Linux path sees its own path as "unix\...", which breaks
# anything that looks next to itself; the copy sees C:\orv\name.exe.
wine_install() {
  local file=$1 windir=${2:-'C:\orv'} rel
  rel=${windir#[Cc]:}
  rel=${rel//\\//}
  mkdir -p "$WINEPREFIX/drive_c$rel"
  cp "$file" "$WINEPREFIX/drive_c$rel/"
  echo "${windir%\\}\\$(basename "$file")"
}

# The state letter of /proc/PID/stat; it follows the name, which may hold spaces.
_wine_process_state() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 0
  stat=${stat##*) }
  echo "${stat%% *}"
}

# Bash reaps its background children as they end, so a pid that no longer
# answers kill -0 has ended (a zombie not yet reaped counts as ended too);
# wait then hands over the saved exit code.
wine_wait_exit() {
  local pid=$1 timeout_s=$2 deadline rc=0
  deadline=$((SECONDS + timeout_s))
  while kill -0 "$pid" 2>/dev/null; do
    [ "$(_wine_process_state "$pid")" = Z ] && break
    if [ "$SECONDS" -ge "$deadline" ]; then
      _wine_log "pid $pid still running after ${timeout_s}s"
      return 124
    fi
    sleep 0.1
  done
  wait "$pid" || rc=$?
  return "$rc"
}

wine_screenshot() {
  import -display "$DISPLAY" -window root "$1"
}

wine_switch_display() {  # WxH
  "$WINE_SERVER" -k 2>/dev/null || true
  "$WINE_SERVER" -w 2>/dev/null || true
  _wine_start_xvfb "$1"
  "$WINE_SERVER" -p30
}

wine_cleanup() {
  local status=$? pid prefix
  [ "$_wine_cleaned" = 1 ] && return "$status"
  _wine_cleaned=1
  trap - EXIT INT TERM
  if declare -F wine_test_cleanup >/dev/null; then wine_test_cleanup || true; fi
  # Only our own prefixes: a WINEPREFIX inherited from the caller is not ours to end.
  for prefix in "${_wine_prefixes[@]}"; do
    WINEPREFIX=$prefix "$WINE_SERVER" -k 2>/dev/null || true
    # The server saves the registry as it goes: let it finish before rm -rf.
    WINEPREFIX=$prefix "$WINE_SERVER" -w 2>/dev/null || true
  done
  for pid in "${_wine_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for pid in "${_wine_xvfb_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  if [ -n "$WINE_WORK" ]; then
    if [ "${ORV_KEEP_WINE_WORK:-0}" = 1 ]; then
      _wine_log "kept $WINE_WORK"
    else
      rm -rf "$WINE_WORK"
    fi
  fi
  return "$status"
}
