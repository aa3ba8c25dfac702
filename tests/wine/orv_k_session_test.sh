#!/usr/bin/env bash
# orv_k.exe goes through its start-up order into the showing loop (with the
# parts that are not built yet stubbed), shows its session window in the
# system's language, and ends with exit code 0 when a second instance is
# started with /terminate. A /terminate with no instance left also ends at once.
#   orv_k_session_test.sh [ROLE_TEXT]   the "showing" text in the language of LANG
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
role_text=${1:-Showing}

wine_setup
orv_install
wine_start "$ORV_EXE" /sid:12345 /username:tester
session=$WINE_PID

texts=$(winauto text --caption "Orvalo 2.34" --timeout 60000) || fail "no session window"
echo "$texts"
grep -qx "$role_text" <<<"$texts" || fail "session window does not say '$role_text'"
grep -q "12345" <<<"$texts" || fail "session window does not show the session number"
grep -q "tester" <<<"$texts" || fail "session window does not show the user name"
trace_in_order "start-up: command line parsed" "stub: join of session 12345" "session: joined" \
  "session: showing loop" || fail "start-up steps missing or out of order"
trace_has "stub: screen capture" || fail "the capture stub did not say it is one"

rc=0
wine_run "$ORV_EXE" /terminate || rc=$?
[ "$rc" = 0 ] || fail "/terminate exited with $rc"
rc=0
wine_wait_exit "$session" 30 || rc=$?
[ "$rc" = 0 ] || fail "the session instance exited with $rc"
trace_in_order "session window: ORVTERM received" "session: ended" || fail "session did not end through ORVTERM"

rc=0
wine_run "$ORV_EXE" /terminate || rc=$?
[ "$rc" = 0 ] || fail "/terminate with no instance exited with $rc"
echo "PASS"
