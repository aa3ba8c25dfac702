#!/usr/bin/env bash
# orv_k.exe views orv-peer's shown screen, end to end: the master (orv-peer)
# creates the session, tells the client to view and shows a synthetic screen
# of 1280 x 900 through the real encoder. The view window's client area, cut
# from an Xvfb screenshot by the place the program traces, must equal what
# the peer says a viewer shows (show-picture), pixel for pixel:
#   - in scroll mode: the top-left part of the screen, one to one, at 256,
#     16 and 65K colours (the peer's depth changes bring a new ScreenInfo);
#   - in zoom mode (the peer's ForceViewMode; the peer must print the view
#     state that says so): the screen stretched by the portable zoom scaler
#     to the client's size;
#   - after a scripted change of the peer's screen, again zoomed;
#   - full screen (the toolbar's button, pressed by winauto): the window
#     covers the display and zooms the screen to it.
# The toolbar panel's visible strip is left out of every comparison. Then
# the peer is stopped (SIGSTOP) for 14 s: the status line must say
# CONNBROKEN; after SIGCONT and the peer's next change it must say the
# normal status again. Screenshots of the window in both modes go to
# $ORV_BUILD_DIR/screenshots.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
session_number=23471
broken_text="Connection interrupted - waiting for data"

screenshot_png() { import -display "$DISPLAY" -window root -depth 8 "$1"; }

# Screenshots equal twice, half a second apart: the screen has settled.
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

# The last traced client place: "X Y W H MODE".
client_geometry() {
  grep -F "view: client at " "$(orv_trace_path)" | tail -n 1 |
    sed -E 's/.*client at (-?[0-9]+),(-?[0-9]+) ([0-9]+)x([0-9]+) ([a-z]+).*/\1 \2 \3 \4 \5/'
}

# The panel's visible part in client coordinates, as an ImageMagick
# rectangle "x0,y0 x1,y1" (inclusive), from its resting place.
panel_mask() {
  local line x y w h
  line=$(grep -F "view: panel rests at " "$(orv_trace_path)" | tail -n 1)
  read -r x y w h < <(echo "$line" | sed -E 's/.*rests at (-?[0-9]+),(-?[0-9]+) ([0-9]+)x([0-9]+).*/\1 \2 \3 \4/')
  echo "0,$y $((x + w - 1)),$((y + h - 1))"
}

# One comparison: the settled screen's client area against the peer's picture.
check_view() {  # NAME WHAT
  local name=$1 what=$2 x y w h mode mask diff
  settled_screenshot "$shots/$name-screen.png"
  read -r x y w h mode < <(client_geometry)
  mask=$(panel_mask)
  convert "$shots/$name-screen.png" -crop "${w}x${h}+${x}+${y}" +repage -fill black -draw "rectangle $mask" \
    "$shots/$name-view.png"
  convert "$shots/$name-expected.png" -crop "${w}x${h}+0+0" +repage -fill black -draw "rectangle $mask" \
    "$shots/$name-wanted.png"
  diff=$(compare -metric AE "$shots/$name-view.png" "$shots/$name-wanted.png" null: 2>&1 || true)
  [ "$diff" = 0 ] || fail "$what: $diff pixels differ (kept in $shots if ORV_KEEP_WINE_WORK=1)"
  echo "$what: the view's ${w}x${h} client area equals the peer's picture"
}

save_window_shot() {  # NAME SCREEN.png
  local x y w h mode
  read -r x y w h mode < <(client_geometry)
  mkdir -p "$build/screenshots"
  cp "$2" "$build/screenshots/$1.png"
}

wine_setup
relay_start
shots=$WINE_WORK/shots
mkdir -p "$shots"
size_file=$WINE_WORK/zoom.size
full_size_file=$WINE_WORK/full.size

peer_start --create "$session_number" --name Master \
  --step "wait-members 1 120" --step "assign-view newest" --step "show 1280 900 8" \
  --step "show-picture $shots/scroll-expected.png" \
  --step "wait-file $WINE_WORK/depth4.go 180" --step "show-depth 4" --step "show-picture $shots/depth4-expected.png" \
  --step "wait-file $WINE_WORK/depth16.go 180" --step "show-depth 16" \
  --step "show-picture $shots/depth16-expected.png" \
  --step "wait-file $WINE_WORK/depth8.go 180" --step "show-depth 8" --step "show-picture $shots/depth8-expected.png" \
  --step "wait-file $WINE_WORK/zoom.go 180" --step "force-view zoom" \
  --step "wait-file $size_file 60" --step "show-picture $shots/zoom-expected.png $size_file" \
  --step "wait-file $WINE_WORK/change.go 180" --step "screen-change 3" \
  --step "show-picture $shots/changed-expected.png $size_file" \
  --step "wait-file $full_size_file 180" --step "show-picture $shots/full-expected.png $full_size_file" \
  --step "wait-file $WINE_WORK/resume.go 180" --step "screen-change 1" \
  --step "wait-file $WINE_WORK/end.go 180" --step "quit-all" --step "wait-left 60"
orv_install_for_relay
wine_start "$ORV_EXE" "/sid:$session_number" "/server:$RELAY_ADDR" /username:viewer
session=$WINE_PID

peer_wait "ack assign-view" 120 || fail "the client did not take the viewing role"
peer_wait "show 1280x900 depth 8" 60 || fail "the peer did not show"
trace_wait "view: screen " 60 || fail "no screen reached the view window"
trace_wait "view: panel rests at " 30 || fail "the toolbar panel did not slide out"
grep -qF "view: screen " "$(orv_trace_path)" && grep -F "view: screen " "$(orv_trace_path)" | tail -n 1 |
  grep -q " 1280x900" || fail "the view did not take the 1280x900 screen"
trace_has "view: scroll mode" || fail "the view did not start in scroll mode"

check_view scroll "scroll mode"
save_window_shot view_scroll "$shots/scroll-screen.png"
for depth in 4 16 8; do
  touch "$WINE_WORK/depth$depth.go"
  peer_wait "show-picture $shots/depth$depth-expected.png" 60 || fail "the peer did not switch to depth $depth"
  check_view "depth$depth" "scroll mode at depth $depth"
done
# The pin (Wingdings 0xE0 while not pinned) brings the panel into full view.
rests=$(grep -cF "view: panel rests at " "$(orv_trace_path)")
winauto press --button "$(printf '\xc3\xa0')" --caption-part "Orvalo" --timeout 20000 >/dev/null || fail "could not press the pin"
deadline=$((SECONDS + 30))
until [ "$(grep -cF "view: panel rests at " "$(orv_trace_path)")" -gt "$rests" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the pinned panel did not slide into view"
  sleep 0.1
done
grep -F "view: panel rests at " "$(orv_trace_path)" | tail -n 1 | grep -q "rests at 0," || fail "the pinned panel is not at the left edge"
settled_screenshot "$shots/toolbar-screen.png"
save_window_shot view_toolbar "$shots/toolbar-screen.png"
rests=$(grep -cF "view: panel rests at " "$(orv_trace_path)")
winauto press --button "$(printf '\xc3\x9f')" --caption-part "Orvalo" --timeout 20000 >/dev/null || fail "could not unpin"
deadline=$((SECONDS + 30))
until [ "$(grep -cF "view: panel rests at " "$(orv_trace_path)")" -gt "$rests" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the unpinned panel did not slide away"
  sleep 0.1
done

read -r _ _ w h _ < <(client_geometry)
[ "$((w))" -ge 584 ] && [ "$((h))" -ge 361 ] || fail "the client area ${w}x${h} is below the 600x400 window"

touch "$WINE_WORK/zoom.go"
trace_wait "view: zoom mode" 60 || fail "ForceViewMode did not switch the view to zoom mode"
peer_wait "zoomed 1" 30 || fail "the peer got no view state saying zoom"
for _ in $(seq 1 50); do [ "$(client_geometry | cut -d' ' -f5)" = zoom ] && break; sleep 0.1; done
sleep 1  # the scroll bars leave and the client area takes its last size
read -r _ _ w h mode < <(client_geometry)
[ "$mode" = zoom ] || fail "no client place traced in zoom mode"
echo "$w $h" >"$size_file.tmp" && mv "$size_file.tmp" "$size_file"
peer_wait "show-picture $shots/zoom-expected.png" 60 || fail "no zoomed picture from the peer"
check_view zoom "zoom mode"
save_window_shot view_zoom "$shots/zoom-screen.png"

touch "$WINE_WORK/change.go"
peer_wait "show-picture $shots/changed-expected.png" 60 || fail "no picture of the changed screen"
check_view changed "after the peer's screen changed"

winauto press --button "Full screen on/off" --caption-part "Orvalo" --timeout 20000 >/dev/null ||
  fail "could not press the full-screen button"
trace_wait "view: full screen on" 30 || fail "the view did not go full screen"
sleep 1
read -r x y w h mode < <(client_geometry)
[ "$x,$y ${w}x$h $mode" = "0,0 1024x768 zoom" ] || fail "full screen shows the client at $x,$y ${w}x$h $mode"
echo "$w $h" >"$full_size_file.tmp" && mv "$full_size_file.tmp" "$full_size_file"
peer_wait "show-picture $shots/full-expected.png" 60 || fail "no full-screen picture from the peer"
check_view full "full screen"
save_window_shot view_fullscreen "$shots/full-screen.png"

broken_lines() { grep -cF "view status: $broken_text" "$(orv_trace_path)" || true; }
broken_before=$(broken_lines)
kill -STOP "$PEER_PID"
stopped_at=$SECONDS
sleep 14
until [ "$(broken_lines)" -gt "$broken_before" ]; do
  [ $((SECONDS - stopped_at)) -lt 40 ] || { kill -CONT "$PEER_PID"; fail "no CONNBROKEN while the peer was stopped"; }
  sleep 0.2
done
screenshot_png "$shots/broken-screen.png"
kill -CONT "$PEER_PID"
echo "CONNBROKEN shown while the peer was stopped"
touch "$WINE_WORK/resume.go"
deadline=$((SECONDS + 60))
until tail -n 1 < <(grep -F "view status: " "$(orv_trace_path)") | grep -qF "$session_number - "; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the status did not come back after the peer resumed"
  sleep 0.2
done
echo "the normal status is back after SIGCONT"

master_quits "$session" end.go
echo "PASS"
