#!/usr/bin/env bash
# A viewing master of a session of three is warned before the view's Exit
# ends it. orv_k.exe joins a session of orv-peer's with a third participant,
# is made its master and views the peer's screen; Exit on the view's panel
# brings the termination warning: Cancel keeps the view and the session,
# "Terminate session" ends the program, which as master closes the session
# for the others.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
session_number=56790
THIRD_PID=

wine_test_cleanup() {
  [ -z "$THIRD_PID" ] || { kill "$THIRD_PID" 2>/dev/null || true; wait "$THIRD_PID" 2>/dev/null || true; }
  session_stop
}

warnings_shown() { grep -cF "termination warning: shown" "$(orv_trace_path)" || true; }

# Exit on the view's panel, then the warning's answer.
exit_and_answer() {  # BUTTON
  local before
  before=$(warnings_shown)
  winauto press --button Exit --caption-part "Orvalo" --timeout 20000 >/dev/null || fail "could not press Exit"
  local deadline=$((SECONDS + 30))
  until [ "$(warnings_shown)" -gt "$before" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "Exit brought no termination warning"
    sleep 0.2
  done
  winauto press --button "$1" --caption "Orvalo 2.34" --timeout 10000 >/dev/null || fail "could not press $1"
}

wine_setup
relay_start
# The third participant views too, so that the end of the session reaches a
# loop of its own.
peer_start --create "$session_number" --password trio --name Master --step "wait-members 1 120" \
  --step "assign-view newest" --step "wait-members 2 120" --step "command 11 newest" --step "assign-view newest" \
  --step "show 320 200 8" --step "wait-quit 240"
peer_wait "created $session_number" 60 || fail "the master did not create the session"
"$ORV_NATIVE_DIR/orv-peer" --relay "$RELAY_ADDR" --port "$RELAY_DIRECT_PORT" --join "$session_number" \
  --password trio --name Third --step "wait-quit 240" >"$WINE_WORK/third.log" 2>&1 &
THIRD_PID=$!
peer_wait "event 1 Third" 60 || fail "the third participant did not join"
orv_install_for_relay
wine_start "$ORV_EXE" "/sid:$session_number" "/server:$RELAY_ADDR" /username:viewer /pwd:trio
session=$WINE_PID
peer_wait "ack command 11" 120 || fail "the client did not take the master right"
peer_wait "ack assign-view" 120 || fail "the client did not take the viewing role"
trace_wait "view: screen " 60 || fail "no screen reached the view window"

exit_and_answer Cancel
sleep 1
kill -0 "$session" 2>/dev/null || fail "the client ended although Cancel was pressed"
winauto wait --caption-part "Orvalo" --timeout 5000 >/dev/null || fail "the view window went away on Cancel"
echo "Cancel keeps the view"

exit_and_answer "Terminate session"
close_session_ended
rc=0
wine_wait_exit "$session" 60 || rc=$?
[ "$rc" = 0 ] || fail "the client exited with $rc"
trace_in_order "termination warning: shown" "Closing session" || fail "the master did not close the session"
peer_wait "loop-end 3" 30 || fail "the peer that showed was not told the session ended"
# Told that the session ended, the third participant's script is done.
deadline=$((SECONDS + 30))
while kill -0 "$THIRD_PID" 2>/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the third participant was not told the session ended"
  sleep 0.2
done
echo "PASS"
