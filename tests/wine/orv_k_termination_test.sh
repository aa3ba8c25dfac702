#!/usr/bin/env bash
# A master of a session of three is warned before ending it. orv_k.exe joins
# a session of orv-peer's with a third participant, is made its master and
# shows its screen; No in the share-desktop warning asks to end, which brings
# the termination warning: Cancel keeps the session (and asks to share
# again), "Terminate session" ends the program, which as master closes the
# session for the others. A screenshot of the
# warning goes to $ORV_BUILD_DIR/screenshots.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
warning="Share this desktop"
THIRD_PID=

# The third participant is ours to end as well.
wine_test_cleanup() {
  [ -z "$THIRD_PID" ] || { kill "$THIRD_PID" 2>/dev/null || true; wait "$THIRD_PID" 2>/dev/null || true; }
  update_hosts_release
  session_stop
}

# Waits for the termination warning in the window list (it shares the bar's
# caption, so its text is looked for there).
expect_termination_warning() {
  for _ in $(seq 1 100); do
    winauto list | grep -q 'text="You are the Master of a multi-user Session' && return 0
    sleep 0.2
  done
  fail "no termination warning"
}

wine_setup
relay_start
# A session of three needs a password on the relay.
peer_start --create 56789 --password trio --name Master --step "wait-members 2 120" --step "command 11 newest" \
  --step "assign-show newest" --step "wait-quit 240"
peer_wait "created 56789" 60 || fail "the master did not create the session"
"$ORV_NATIVE_DIR/orv-peer" --relay "$RELAY_ADDR" --port "$RELAY_DIRECT_PORT" --join 56789 --password trio --name Third \
  --step "wait-quit 240" >"$WINE_WORK/third.log" 2>&1 &
THIRD_PID=$!
peer_wait "event 1 Third" 60 || fail "the third participant did not join"
orv_install_for_relay
wine_start "$ORV_EXE" /sid:56789 "/server:$RELAY_ADDR" /username:tester /pwd:trio
session=$WINE_PID
peer_wait "ack command 11" 120 || fail "the client did not take the master right"
peer_wait "ack assign-show" 120 || fail "the client did not take the showing role"

winauto press --button No --caption "$warning" --timeout 60000 >/dev/null || fail "could not press No"
expect_termination_warning
mkdir -p "$build/screenshots"
sleep 0.5
wine_screenshot "$build/screenshots/termination_warning.png"
winauto press --button Cancel --caption "Orvalo 2.34" --timeout 10000 >/dev/null || fail "could not press Cancel"
# Cancel keeps the session; sharing is asked for again.
winauto wait --caption "$warning" --timeout 30000 >/dev/null || fail "the share-desktop warning did not come back"
kill -0 "$session" 2>/dev/null || fail "the client ended although Cancel was pressed"
trace_has "termination warning: shown" || fail "the trace does not show the warning"

winauto press --button No --caption "$warning" --timeout 10000 >/dev/null || fail "could not press No again"
expect_termination_warning
winauto press --button "Terminate session" --caption "Orvalo 2.34" --timeout 10000 >/dev/null ||
  fail "could not press Terminate session"
close_session_ended
rc=0
wine_wait_exit "$session" 60 || rc=$?
[ "$rc" = 0 ] || fail "the client exited with $rc"
# As master the client sends the end of the session to the others on its way out.
trace_in_order "termination warning: shown" "Closing session" || fail "the master did not close the session"
echo "PASS"
