#!/usr/bin/env bash
# The join's failures as the user sees them:
# - no relay listens: the box CONNERR (with the reason) appears once, then
#   the session-number dialog takes over; its Cancel ends the program with
#   exit code 0 and no second box;
# - the master never assigns a role: after 30 seconds the box CLIENTNOREACT.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"

wine_setup
# A loopback address where nothing listens.
orv_install_for_relay 127.0.0.254
wine_start "$ORV_EXE" /sid:12345 /username:tester
session=$WINE_PID
expect_connection_error "$session" dialog
trace_has "session: join failed" || fail "the join did not fail"

relay_start
peer_start --create 12345 --step "wait-members 1 120" --step "wait-left 120"
rm -f "$(orv_trace_path)"
orv_install_for_relay
wine_start "$ORV_EXE" /sid:12345 "/server:$RELAY_ADDR" /username:tester
session=$WINE_PID
peer_wait "event 1 tester" 120 || fail "the master did not see the client join"
got=$(winauto text --caption "Orvalo 2.34" --timeout 60000) || fail "no box while no role came"
[ "$got" = "The remote client didn't react." ] || fail "box says '$got', expected CLIENTNOREACT"
winauto press --button OK --caption "Orvalo 2.34" --timeout 10000 >/dev/null || fail "could not press OK"
# The join succeeded, so the program says the session ended before it exits.
close_session_ended
rc=0
wine_wait_exit "$session" 30 || rc=$?
[ "$rc" = 0 ] || fail "exited with $rc after the role wait"
rc=0
peer_wait_exit 60 || rc=$?
[ "$rc" = 0 ] || fail "the master did not see the client leave ($rc)"
echo "PASS"
