#!/usr/bin/env bash
# The relay goes away in the middle of a session: orv_k.exe shows its status
# window with CONNLOST and a Cancel button while it tries to reconnect, and
# Cancel ends the session: the session-ended window follows, and after it the
# program exits with 0. A screenshot of the status window
# goes to $ORV_BUILD_DIR/screenshots.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
readonly status_caption="Orvalo 2.34 - Please wait ..."
shots=$build/screenshots
mkdir -p "$shots"

wine_setup
relay_start
master_start 12345
orv_install_for_relay
wine_start "$ORV_EXE" /sid:12345 /username:tester
session=$WINE_PID
peer_wait "ack assign-show" 120 || fail "the client did not acknowledge its role"
winauto wait --caption "Orvalo 2.34" --timeout 60000 >/dev/null || fail "no session window"

kill -9 "$RELAY_PID"
wait "$RELAY_PID" 2>/dev/null || true
RELAY_PID=
got=$(winauto text --caption "$status_caption" --timeout 120000) || fail "no status window after the relay went"
[ "$got" = "Connection lost. Trying to reconnect ..." ] || fail "the status window says '$got', not CONNLOST"
winauto list | grep -q 'child 1002 class="Button" text="Cancel"$' || fail "no Cancel button shown"
got=$(winauto rect --caption "$status_caption" | sed -n 's/^client //p')
[ "$got" = "340 100" ] || fail "the status window's client area is '$got', not 340 x 100"
screenshot_window "$status_caption" "$shots/status_window.png"
winauto click --caption "$status_caption" --control 1002 --timeout 10000 >/dev/null || fail "could not click Cancel"
close_session_ended
rc=0
wine_wait_exit "$session" 60 || rc=$?
[ "$rc" = 0 ] || fail "exited with $rc after Cancel"
trace_in_order "session: showing loop" "session: ended" || fail "the session did not end"
echo "PASS"
