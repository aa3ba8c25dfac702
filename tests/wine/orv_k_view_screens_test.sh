#!/usr/bin/env bash
# The view window's screen-selection buttons, with orv_k.exe viewing two
# showing orv-peers (the master, then a second participant):
#   - with one screen there is no button row; with two, one button each,
#     labelled with the participant's name, in the order of the screens;
#   - pressing the second's button shows its screen (its own size);
#   - when the shown screen closes, the first screen found is shown and the
#     row goes away.
# The relay lets three join without a password. A screenshot of the view
# with its two buttons goes to
# $ORV_BUILD_DIR/screenshots.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
session_number=23478
second_pid=

stop_second() { [ -z "$second_pid" ] || kill "$second_pid" 2>/dev/null || true; }
trap 'stop_second' EXIT

wine_setup
relay_start --max-without-password 3
peer_start --create "$session_number" --name Master \
  --step "wait-members 1 120" --step "assign-view newest" --step "show 1024 700 8" \
  --step "wait-members 2 120" --step "wait-file $WINE_WORK/end.go 300" --step "quit-all" --step "wait-left 60"
orv_install_for_relay
wine_start "$ORV_EXE" "/sid:$session_number" "/server:$RELAY_ADDR" /username:viewer
session=$WINE_PID

peer_wait "ack assign-view" 120 || fail "the client did not take the viewing role"
trace_wait_re "view: screen [0-9]+ 1024x700" 60 || fail "the master's screen did not reach the view"
trace_wait_re "view: screen buttons Master \([0-9]+\) hidden" 20 || fail "one screen: the button row is not hidden"
master_slot=$(grep -oE "view: screen [0-9]+ 1024x700" "$(orv_trace_path)" | head -n 1 | cut -d' ' -f3)

second_log=$WINE_WORK/second.log
"$ORV_NATIVE_DIR/orv-peer" --relay "$RELAY_ADDR" --port "$RELAY_DIRECT_PORT" --join "$session_number" --name Second \
  --step "wait-members 2 120" --step "sleep 2000" --step "show 800 600 16" \
  --step "wait-file $WINE_WORK/close.go 300" --step "stop-show" --step "wait-quit 300" >"$second_log" 2>&1 &
second_pid=$!

trace_wait_re "view: screen buttons Master \([0-9]+\), Second \([0-9]+\) shown" 120 ||
  fail "two screens: no row with Master's and Second's buttons"
line=$(grep -E "view: screen buttons Master \([0-9]+\), Second \([0-9]+\) shown" "$(orv_trace_path)" | tail -n 1)
second_slot=$(echo "$line" | sed -E 's/.*Second \(([0-9]+)\).*/\1/')
echo "buttons: Master ($master_slot), Second ($second_slot)"
[ "$master_slot" -lt "$second_slot" ] || fail "the buttons are not in the order of the screens"
grep -E "view: screen [0-9]+ " "$(orv_trace_path)" | grep -q "screen $second_slot " &&
  fail "the second screen was shown before it was selected"
sleep 1
mkdir -p "$build/screenshots"
wine_screenshot "$build/screenshots/view_screen_buttons.png"

winauto press --button Second --caption-part "Orvalo" --timeout 20000 >/dev/null || fail "could not press Second"
trace_wait_re "view: screen $second_slot selected" 20 || fail "pressing Second selected nothing"
trace_wait_re "view: screen $second_slot 800x600" 20 || fail "the view did not show Second's 800x600 screen"
echo "the Second button shows the second participant's screen"

touch "$WINE_WORK/close.go"
grep -q "^stop-show" "$second_log" || sleep 1
trace_wait_re "view: screen buttons Master \([0-9]+\) hidden" 60 || fail "the closed screen's button stayed"
deadline=$((SECONDS + 30))
until grep -E "view: screen [0-9]+ [0-9]+x[0-9]+" "$(orv_trace_path)" | tail -n 1 | grep -q "screen $master_slot 1024x700"; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the master's screen was not shown again when Second's closed"
  sleep 0.1
done
echo "the closed screen gave way to the first screen found, and the row went away"

master_quits "$session" end.go
for _ in $(seq 1 100); do kill -0 "$second_pid" 2>/dev/null || break; sleep 0.1; done
echo "PASS"
