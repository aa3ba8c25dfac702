#!/usr/bin/env bash
# orv_k.exe views orv-peer's screen and marks the peer's pointer: the peer
# shows a synthetic 1280 x 900 screen (larger than the display, so zoom
# mode scales it down) and then sends a pointer position (760, 350) and a
# shape. In the view's client area, cut from an Xvfb
# screenshot by the place the program traces, the pixels that differ from
# the peer's picture of its screen must all lie in the 20 x 20 marker box
# around (760, 350) (scroll mode at offset 0: the same place), and the box
# must hold the marker's inverted cross. A position from another
# participant is never drawn: only the shown participant's count (the peer
# is the only one here, so the trace must name exactly its position). The
# client area goes to $ORV_BUILD_DIR/screenshots/view_pointer_marker.png,
# four times the marker's surroundings to view_pointer_marker_detail.png.
# Zoomed (the peer's ForceViewMode), a new position is marked where the
# view's scaling puts it: round(400 * width / 1280), round(300 * height / 900).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
session_number=23482

screenshot_png() { import -display "$DISPLAY" -window root -depth 8 "$1"; }

settled_screenshot() {  # OUT.png
  local previous=$WINE_WORK/previous.png
  screenshot_png "$previous"
  for _ in $(seq 1 40); do
    sleep 0.5
    screenshot_png "$1"
    compare -metric AE "$previous" "$1" null: >/dev/null 2>&1 && return 0
    mv "$1" "$previous"
  done
  fail "the screen did not settle"
}

client_geometry() {
  grep -F "view: client at " "$(orv_trace_path)" | tail -n 1 |
    sed -E 's/.*client at (-?[0-9]+),(-?[0-9]+) ([0-9]+)x([0-9]+) ([a-z]+).*/\1 \2 \3 \4 \5/'
}

panel_mask() {
  local line x y w h
  line=$(grep -F "view: panel rests at " "$(orv_trace_path)" | tail -n 1)
  read -r x y w h < <(echo "$line" | sed -E 's/.*rests at (-?[0-9]+),(-?[0-9]+) ([0-9]+)x([0-9]+).*/\1 \2 \3 \4/')
  echo "0,$y $((x + w - 1)),$((y + h - 1))"
}

# Pixels that differ between the view and the peer's picture, with the
# panel and the rectangles given ("x0,y0 x1,y1") blacked out in both.
differing() {  # RECTANGLE...
  local draw=(-fill black -draw "rectangle $mask")
  for r in "$@"; do draw+=(-draw "rectangle $r"); done
  convert "$shots/view.png" "${draw[@]}" "$shots/view-masked.png"
  convert "$shots/wanted.png" "${draw[@]}" "$shots/wanted-masked.png"
  compare -metric AE "$shots/view-masked.png" "$shots/wanted-masked.png" null: 2>&1 || true
}

wine_setup
relay_start
shots=$WINE_WORK/shots
mkdir -p "$shots"
peer_start --create "$session_number" --name Master \
  --step "wait-members 1 120" --step "assign-view newest" --step "show 1280 900 8" \
  --step "show-picture $shots/expected.png" --step "wait-file $WINE_WORK/pointer.go 180" \
  --step "send-cursor position 760 350" --step "send-cursor shape 3 5" \
  --step "wait-file $WINE_WORK/zoom.go 180" --step "force-view zoom" \
  --step "wait-file $WINE_WORK/zoomed.go 180" --step "send-cursor position 400 300" \
  --step "wait-file $WINE_WORK/end.go 180" --step "quit-all" --step "wait-left 60"
orv_install_for_relay
wine_start "$ORV_EXE" "/sid:$session_number" "/server:$RELAY_ADDR" /username:viewer
session=$WINE_PID

peer_wait "ack assign-view" 120 || fail "the client did not take the viewing role"
peer_wait "show 1280x900 depth 8" 60 || fail "the peer did not show"
trace_wait "view: screen " 120 || fail "no screen reached the view window"
trace_wait "view: panel rests at " 30 || fail "the toolbar panel did not slide out"
touch "$WINE_WORK/pointer.go"
trace_wait "view: remote pointer 760,350 marked at client 760,350" 60 || fail "the view did not take the peer's pointer"
trace_wait "view: remote shape 3,5" 30 || fail "the view did not take the peer's pointer shape"
[ "$(grep -cF "view: remote pointer " "$(orv_trace_path)")" = 1 ] || fail "the view took a pointer position it was not sent"

settled_screenshot "$shots/screen.png"
read -r x y w h mode < <(client_geometry)
[ "$mode" = scroll ] || fail "the view is not in scroll mode"
mask=$(panel_mask)
convert "$shots/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$shots/view.png"
convert "$shots/expected.png" -crop "${w}x${h}+0+0" +repage "$shots/wanted.png"
mkdir -p "$build/screenshots"
cp "$shots/view.png" "$build/screenshots/view_pointer_marker.png"
convert "$shots/view.png" -crop 120x90+700+305 +repage -scale 400% "$build/screenshots/view_pointer_marker_detail.png"

outside=$(differing "750,340 769,359")
[ "$outside" = 0 ] || fail "$outside pixels differ outside the marker's box"
inside=$(differing)
[ "$inside" -ge 40 ] && [ "$inside" -le 400 ] || fail "$inside pixels of the marker's box differ (expected a cross of 40 to 400)"
# The cross's middle is the peer's pixel inverted.
shown=$(convert "$shots/view.png" -format '%[fx:int(255*p{760,350}.r)],%[fx:int(255*p{760,350}.g)],%[fx:int(255*p{760,350}.b)]' info:)
wanted=$(convert "$shots/wanted.png" -format '%[fx:255-int(255*p{760,350}.r)],%[fx:255-int(255*p{760,350}.g)],%[fx:255-int(255*p{760,350}.b)]' info:)
[ "$shown" = "$wanted" ] || fail "the marker's middle is $shown, not the inverse $wanted of the screen there"
echo "the marker's cross ($inside pixels) inverts the view around (760,350) and nothing else differs"

# Zoom mode: the marker follows the scaling, where a click there maps back.
touch "$WINE_WORK/zoom.go"
trace_wait "view: zoom mode" 60 || fail "ForceViewMode did not switch the view to zoom mode"
for _ in $(seq 1 50); do [ "$(client_geometry | cut -d' ' -f5)" = zoom ] && break; sleep 0.1; done
sleep 1  # the scroll bars leave and the client area takes its last size
read -r _ _ w h mode < <(client_geometry)
[ "$mode" = zoom ] || fail "no client place traced in zoom mode"
touch "$WINE_WORK/zoomed.go"
want_x=$(((400 * w + 640) / 1280))
want_y=$(((300 * h + 450) / 900))
trace_wait "view: remote pointer 400,300 marked at client $want_x,$want_y" 60 ||
  fail "the zoomed view did not mark (400,300) at client $want_x,$want_y ($(grep -F "view: remote pointer" "$(orv_trace_path)" | tail -n 1))"
echo "zoomed to ${w}x$h, the marker of (400,300) sits at client $want_x,$want_y"

master_quits "$session" end.go
echo "PASS"
