#!/usr/bin/env bash
# The crash handler, on crash_fixture.exe (it installs the handler as orv_k.exe
# does and crashes in a worker thread):
# 1. a null-pointer write: the box reports the access violation, the thread
#    and the thread's call trace, the same report is appended to
#    c:\OrvaloException.log, and "Yes" ends the program;
# 2. an integer division by zero while c:\OrvaloException.log cannot be
#    opened (a directory has its name): the report is "Code: 3221225620", the
#    entry goes to the log in TEMP, the box names that file, and "No" hands
#    the exception to the system, which ends the program.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"

caption="Error 2.34"
stamp='[0-9]{2}-[0-9]{2}-[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}'

# Reads the box; prints its text (LF line ends).
read_box() {
  winauto text --caption "$caption" --timeout 60000 || fail "no crash box"
}

# The Linux path of a Windows path on drive C.
linux_path() {
  local path=${1#[Cc]:}
  echo "$WINEPREFIX/drive_c${path//\\//}"
}

# Checks the box of one crash; DESCRIPTION is an extended regex.
check_box() {  # BOX DESCRIPTION LOG
  local box=$1 first
  first=$(head -n 1 <<<"$box")
  grep -Eqx "An exception occurred: $2 inside thread: [0-9]+" <<<"$first" || fail "box begins '$first'"
  [ "$(sed -n 2p <<<"$box")" = "->CrashWorker->CrashLoop" ] || fail "call trace is '$(sed -n 2p <<<"$box")'"
  grep -Eq "^Last debug message: ?$" <<<"$(sed -n 3p <<<"$box")" || fail "no last debug message label"
  [ "$(sed -n 4p <<<"$box")" = "Please send file $3 to support." ] || fail "box names '$(sed -n 4p <<<"$box")'"
  [ "$(sed -n 5p <<<"$box")" = 'Click "Yes" to terminate, or "No" to invoke debugger.' ] || fail "no question"
}

# The log holds exactly the box's report behind a date and time, then an empty line.
check_log() {  # LINUX_LOG BOX
  local report
  report=$(head -n 3 <<<"$2" | sed -e '1s/^An exception occurred: //')
  [ -f "$1" ] || fail "no log at $1"
  local log
  log=$(tr -d '\r' <"$1")
  grep -Eqx "$stamp $(head -n 1 <<<"$report" | sed 's/[.[\*^$()+?{|]/\\&/g')" <<<"$(head -n 1 <<<"$log")" ||
    fail "log begins '$(head -n 1 <<<"$log")'"
  [ "$(sed -n 2p <<<"$log")" = "$(sed -n 2p <<<"$report")" ] || fail "log has another call trace"
  [ "$(tail -c 4 "$1" | od -An -c | tr -d ' ')" = '\r\n\r\n' ] || fail "the entry does not end with an empty line"
}

wine_setup
fixture=$(wine_install "$build/crash_fixture.exe")

# Wine says in the program's output when an exception reaches the system ("starting debugger").
wine_start "$fixture" access >"$WINE_WORK/access.out" 2>&1
pid=$WINE_PID
box=$(read_box)
echo "$box"
check_box "$box" "Access violation while writing to 0h" 'c:\OrvaloException.log'
check_log "$WINEPREFIX/drive_c/OrvaloException.log" "$box"
winauto press --button Yes --caption "$caption" --timeout 10000 >/dev/null || fail "could not press Yes"
rc=0
wine_wait_exit "$pid" 30 || rc=$?
[ "$rc" != 0 ] && [ "$rc" != 124 ] || fail "after Yes the program ended with $rc"
! grep -q "starting debugger" "$WINE_WORK/access.out" || fail "after Yes the system handled the exception too"

rm -f "$WINEPREFIX/drive_c/OrvaloException.log"
mkdir "$WINEPREFIX/drive_c/OrvaloException.log"
wine_start "$fixture" divide >"$WINE_WORK/divide.out" 2>&1
pid=$WINE_PID
box=$(read_box)
echo "$box"
temp_log=$(sed -n 's/^Please send file \(.*\) to support\.$/\1/p' <<<"$box")
[[ $temp_log == *'\OrvaloException.log' && $temp_log != 'c:\OrvaloException.log' ]] || fail "box names '$temp_log'"
check_box "$box" "Code: 3221225620" "$temp_log"
check_log "$(linux_path "$temp_log")" "$box"
winauto press --button No --caption "$caption" --timeout 10000 >/dev/null || fail "could not press No"
rc=0
wine_wait_exit "$pid" 60 || rc=$?
[ "$rc" != 124 ] || fail "after No the program did not end"
grep -q "starting debugger" "$WINE_WORK/divide.out" || fail "after No the system did not get the exception"
echo "PASS"
