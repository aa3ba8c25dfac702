#!/usr/bin/env bash
# A joined session that shows its screen ends with exit code 0 when a second
# instance is started with /terminate; the client leaves the session, which the
# master sees.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"

wine_setup
relay_start
peer_start --create 12345 --step "wait-members 1 120" --step "assign-show newest" --step "wait-left 120"
orv_install_for_relay
wine_start "$ORV_EXE" /sid:12345 "/server:$RELAY_ADDR" /username:tester
session=$WINE_PID
winauto wait --caption "Orvalo 2.34" --timeout 120000 >/dev/null || fail "no session window"
trace_has "session: showing loop" || fail "the session did not reach its loop"

rc=0
wine_run "$ORV_EXE" /terminate || rc=$?
[ "$rc" = 0 ] || fail "/terminate exited with $rc"
close_session_ended
rc=0
wine_wait_exit "$session" 30 || rc=$?
[ "$rc" = 0 ] || fail "the session instance exited with $rc"
trace_in_order "session bar: ORVTERM received" "session: ended" || fail "session did not end through ORVTERM"
rc=0
peer_wait_exit 60 || rc=$?
[ "$rc" = 0 ] || fail "the master did not see the client leave ($rc)"
echo "PASS"
