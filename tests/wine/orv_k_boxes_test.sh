#!/usr/bin/env bash
# The message boxes of start-up, read and answered like a user would: the rich
# edit library cannot be loaded (start-up goes on), and the record and log
# directories of the command line do not exist (the session still starts).
# "/appname:" renames the program first, so the boxes carry the new title.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"

expect_box() {  # CAPTION TEXT BUTTON
  local got
  got=$(winauto text --caption "$1" --timeout 60000) || fail "no box captioned '$1'"
  [ "$got" = "$2" ] || fail "box says '$got', expected '$2'"
  winauto press --button "$3" --caption "$1" --timeout 10000 >/dev/null || fail "could not press $3"
}

wine_setup
relay_start
peer_start --create 14711 --step "wait-members 1 120" --step "assign-show newest" --step "wait-left 120"
orv_install_for_relay
# Disabling the library makes it impossible to load, as on a system without it.
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;riched32="
# Started through winauto so that the quotes reach the program as written.
wine_start "$build/winauto.exe" launch "$ORV_EXE"' /sid:14711 /server:'"$RELAY_ADDR"' /appname:My%spcTool /serviceclient /record:"C:\no such dir" /log:C:\nolog'
session=$WINE_PID

expect_box "Orvalo" "Failed to load richedit control." OK
expect_box "My Tool 2.34" 'Record directory "C:\no such dir\" doesn'"'"'t specify a valid directory.' OK
expect_box "My Tool 2.34" 'Log directory "C:\nolog\" doesn'"'"'t specify a valid directory.' OK
winauto wait --caption "My Tool 2.34" --timeout 60000 >/dev/null || fail "no session window after the boxes"
trace_has "session: showing loop" || fail "the session did not reach its loop"

wine_run "$ORV_EXE" /terminate
close_session_ended "My Tool 2.34"
rc=0
wine_wait_exit "$session" 30 || rc=$?
[ "$rc" = 0 ] || fail "exited with $rc"
echo "PASS"
