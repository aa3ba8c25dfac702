#!/usr/bin/env bash
# orv_k.exe joins a real session on orv-relay, takes the role that the
# session's master (orv-peer) assigns, reaches that role's session loop and
# shows its session window in the system's language (showing: the session bar,
# whose labels say whether control is on and the session number; viewing: the
# view window, whose status line names the session). The master then ends the
# session with QuitSession: the client acknowledges, leaves the session and
# ends with exit code 0. A /terminate with no instance left ends at once.
# The session-ended window then says so (ENDED_TEXT) and shows the product's
# link; a screenshot of it goes to $ORV_BUILD_DIR/screenshots.
#   orv_k_session_test.sh [show|view] [ROLE_TEXT] [ENDED_TEXT CLOSE_BUTTON]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
role=${1:-show}
role_text=${2:-Showing}
ended_text=${3:-The session has ended.}
close_button=${4:-Close}
case $role in
  show) role_number=1 loop="session: showing loop" ;;
  view) role_number=2 loop="session: viewing loop" ;;
  *) fail "unknown role $role" ;;
esac

wine_setup
relay_start
peer_start --create 12345 --name Master --step "wait-members 1 120" --step "assign-$role newest" \
  --step "wait-file $WINE_WORK/seen 120" --step "quit-all" --step "wait-left 60"
orv_install_for_relay
wine_start "$ORV_EXE" /sid:12345 "/server:$RELAY_ADDR" /username:tester
session=$WINE_PID

peer_wait "event 1 tester" 120 || fail "the master did not see the client join"
peer_wait "ack assign-$role" 60 || fail "the client did not acknowledge its role"
texts=$(winauto text --caption "Orvalo 2.34" --timeout 60000 | sed 's/ *$//') || fail "no session window"
# The bar names the partner beside the session number on its first timer
# tick; a label read while it changes may come cut short, so read again.
for _ in $(seq 1 20); do
  grep -q "12345" <<<"$texts" && break
  sleep 0.25
  texts=$(winauto text --caption "Orvalo 2.34" --timeout 10000 | sed 's/ *$//') || fail "no session window"
done
echo "$texts"
if [ "$role" = view ]; then
  # The view window: its status line names the session and the connection.
  grep -q "^12345 - Connection: TCP, Rate: " <<<"$texts" || fail "the view's status line does not show the session"
else
  grep -qx "$role_text" <<<"$texts" || fail "session window does not say '$role_text'"
  grep -q "12345" <<<"$texts" || fail "session window does not show the session number"
fi
touch "$WINE_WORK/seen"

peer_wait "ack quit-all" 60 || fail "the client did not acknowledge QuitSession"
ended=
for _ in $(seq 1 60); do
  ended=$(winauto text --caption "Orvalo 2.34" --timeout 1000 || true)
  grep -qxF "$ended_text" <<<"$ended" && break
  sleep 0.5
done
echo "$ended"
grep -qxF "$ended_text" <<<"$ended" || fail "no session-ended window saying '$ended_text'"
[ "$(wc -l <<<"$ended")" = 2 ] || fail "the session-ended window should hold its two texts"
mkdir -p "$build/screenshots"
sleep 0.5
wine_screenshot "$build/screenshots/session_ended_${role}_$(sed "s/[.].*//" <<<"${LANG:-C}").png"
close_session_ended "Orvalo 2.34" "$close_button"
rc=0
wine_wait_exit "$session" 60 || rc=$?
[ "$rc" = 0 ] || fail "the client exited with $rc"
# The master may assign the role before the join has returned to start-up.
trace_in_order "start-up: command line parsed" "session: joined" "$loop" "session: ended" &&
  trace_in_order "start-up: command line parsed" "session: role $role_number assigned" "$loop" ||
  fail "session steps missing or out of order"
rc=0
peer_wait_exit 60 || rc=$?
[ "$rc" = 0 ] || fail "the master ended with $rc (the client did not leave)"

rc=0
wine_run "$ORV_EXE" /terminate || rc=$?
[ "$rc" = 0 ] || fail "/terminate with no instance exited with $rc"
echo "PASS"
