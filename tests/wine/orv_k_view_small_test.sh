#!/usr/bin/env bash
# orv_k.exe views a remote screen smaller than its window's least size: the
# master (orv-peer) shows a synthetic screen of 320 x 200. In scroll mode the
# view window shrinks to the screen but never below 600 x 400; its client
# area shows the screen one to one at its top left, pixel for pixel as the
# peer says a viewer shows it, and grey beyond it.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
session_number=23472

wine_setup
relay_start
shots=$WINE_WORK/shots
mkdir -p "$shots"
peer_start --create "$session_number" --name Master \
  --step "wait-members 1 120" --step "assign-view newest" --step "show 320 200 16" \
  --step "show-picture $shots/expected.png" \
  --step "wait-file $WINE_WORK/end.go 180" --step "quit-all" --step "wait-left 60"
orv_install_for_relay
wine_start "$ORV_EXE" "/sid:$session_number" "/server:$RELAY_ADDR" /username:viewer
session=$WINE_PID

peer_wait "show-picture $shots/expected.png" 120 || fail "the peer did not show"
trace_wait "view: screen " 60 || fail "no screen reached the view window"
trace_wait "view: panel rests at " 30 || fail "the toolbar panel did not slide out"
sleep 2
line=$(grep -F "view: client at " "$(orv_trace_path)" | tail -n 1)
read -r x y w h ow oh < <(echo "$line" |
  sed -E 's/.*client at (-?[0-9]+),(-?[0-9]+) ([0-9]+)x([0-9]+) scroll window ([0-9]+)x([0-9]+).*/\1 \2 \3 \4 \5 \6/')
[ -n "${oh:-}" ] || fail "no scroll-mode place traced: $line"
[ "$ow" = 600 ] && [ "$oh" = 400 ] || fail "the window is ${ow}x$oh, not the least 600x400"
[ "$w" -gt 320 ] && [ "$h" -gt 200 ] || fail "the client ${w}x$h is not larger than the screen"
import -display "$DISPLAY" -window root -depth 8 "$shots/screen.png"
mkdir -p "$build/screenshots"
cp "$shots/screen.png" "$build/screenshots/view_small.png"
# The screen at the top left, the panel's strip left out.
convert "$shots/screen.png" -crop "320x200+${x}+${y}" +repage -fill black -draw "rectangle 0,0 14,29" "$shots/view.png"
convert "$shots/expected.png" -fill black -draw "rectangle 0,0 14,29" "$shots/wanted.png"
diff=$(compare -metric AE "$shots/view.png" "$shots/wanted.png" null: 2>&1 || true)
[ "$diff" = 0 ] || fail "the screen shows $diff pixels that differ"
# Grey to the right of the screen and below it.
for place in "$((x + 320 + 5))x$((y + 10))" "$((x + 10))x$((y + 200 + 5))" "$((x + w - 2))x$((y + h - 2))"; do
  colour=$(convert "$shots/screen.png" -format "%[pixel:p{${place%x*},${place#*x}}]" info:)
  case $colour in
    "srgb(128,128,128)" | "gray(128)" | "grey50" | "gray50") ;;
    *) fail "the client beyond the screen is $colour at $place, not grey" ;;
  esac
done
echo "a 320x200 screen in a 600x400 window: the screen at the top left, grey beyond"

master_quits "$session" end.go
echo "PASS"
