#!/usr/bin/env bash
# The view window's toolbar panel and edge scrolling, with orv_k.exe viewing
# orv-peer's 1280 x 900 screen in scroll mode:
#   - the pinned panel, dragged by its background to the right and down
#     (winauto drag: real button and moves), snaps its left side to the
#     client's left edge and follows the pointer down; dragged past the
#     client's bottom it stays inside (the program traces where it dropped);
#   - the pointer in the client's right margin scrolls the view to the
#     screen's right end, in the left margin back to 0: the view states the
#     peer receives say what is visible.
# A screenshot of the window with the panel at its bottom edge goes to
# $ORV_BUILD_DIR/screenshots.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
session_number=23476
panel_height=30
remote_w=1280

trace_wait() {  # TEXT SECONDS
  local deadline=$((SECONDS + $2))
  until trace_has "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || { tail -n 20 "$(orv_trace_path)" >&2; return 1; }
    sleep 0.1
  done
}

last_trace() { grep -F "$1" "$(orv_trace_path)" | tail -n 1 | tr -d '\r'; }

# Drags the panel by its background (one pixel inside its top border) from
# client point X Y to client point X2 Y2, and prints where it dropped.
drag_panel() {  # X Y X2 Y2
  local drops
  drops=$(grep -cF "view: panel dragged to " "$(orv_trace_path)" || true)
  winauto drag $((cx + $1)) $((cy + $2)) $((cx + $3)) $((cy + $4)) 20 400 >/dev/null || fail "could not drag"
  local deadline=$((SECONDS + 20))
  until [ "$(grep -cF "view: panel dragged to " "$(orv_trace_path)")" -gt "$drops" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "no drop of the panel traced"
    sleep 0.1
  done
  last_trace "view: panel dragged to " | sed 's/.*panel dragged to //'
}

# Waits for a view state from the viewer whose visible area is L T R B,
# after line FROM of the peer's log.
# The pointer is put at X Y again every second until the view reports the
# visible area: under load Wine may keep an older pointer position for a
# while, and the view scrolls by where it finds the pointer.
point_until_visible() {  # X Y "L T R B" WHAT
  local from deadline=$((SECONDS + 30)) tick=0
  from=$(($(wc -l <"$PEER_LOG") + 1))
  until tail -n +"$from" "$PEER_LOG" | grep -q "^view-state .* zoomed 0 .* visible $3\$"; do
    [ "$SECONDS" -lt "$deadline" ] ||
      fail "$4: no view state with visible $3 (last: $(grep "^view-state" "$PEER_LOG" | tail -n 1))"
    if [ $((tick % 10)) = 0 ]; then winauto point "$1" "$2" || fail "could not move the pointer"; fi
    tick=$((tick + 1))
    sleep 0.1
  done
  echo "$4: visible $3"
}

wine_setup
relay_start
peer_start --create "$session_number" --name Master \
  --step "wait-members 1 120" --step "assign-view newest" --step "show $remote_w 900 8" \
  --step "wait-file $WINE_WORK/end.go 180" --step "quit-all" --step "wait-left 60"
orv_install_for_relay
wine_start "$ORV_EXE" "/sid:$session_number" "/server:$RELAY_ADDR" /username:viewer
session=$WINE_PID

peer_wait "show ${remote_w}x900 depth 8" 120 || fail "the peer did not show"
trace_wait "view: screen " 60 || fail "no screen reached the view window"
trace_wait "view: panel rests at " 30 || fail "the toolbar panel did not slide out"
read -r cx cy cw ch < <(last_trace "view: client at " |
  sed -E 's/.*client at (-?[0-9]+),(-?[0-9]+) ([0-9]+)x([0-9]+) scroll.*/\1 \2 \3 \4/')
[ -n "${ch:-}" ] || fail "no scroll-mode client place traced"
echo "client ${cw}x$ch at $cx,$cy"

# Pinned, the panel rests in full view at the left edge.
winauto press --button "$(printf '\xc3\xa0')" --caption-part "Orvalo" --timeout 20000 >/dev/null || fail "could not pin"
deadline=$((SECONDS + 30))
until last_trace "view: panel rests at " | grep -q "rests at 0,"; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the pinned panel did not slide into view"
  sleep 0.1
done
py=$(last_trace "view: panel rests at " | sed -E 's/.*rests at 0,(-?[0-9]+).*/\1/')

dropped=$(drag_panel 200 $((py + 2)) 500 $((py + 152)))
[ "$dropped" = "0,$((py + 150))" ] || fail "the panel dropped at $dropped, not 0,$((py + 150)) (left edge, 150 lower)"
echo "dragged right and down: the left side stayed on the edge, the top followed ($dropped)"
dropped=$(drag_panel 300 $((py + 152)) 300 $((ch + 200)))
[ "$dropped" = "0,$((ch - panel_height))" ] || fail "the panel dropped at $dropped, not inside at 0,$((ch - panel_height))"
echo "dragged past the bottom: the panel stays inside ($dropped)"
sleep 1
mkdir -p "$build/screenshots"
wine_screenshot "$build/screenshots/view_panel_dragged.png"

# Edge scrolling: the pointer 2 pixels from the right edge, then the left.
point_until_visible $((cx + cw - 3)) $((cy + ch / 2)) "$((remote_w - cw)) 0 $remote_w $ch" "right margin"
point_until_visible $((cx + 2)) $((cy + ch / 2)) "0 0 $cw $ch" "left margin"

winauto point $((cx + cw / 2)) $((cy + ch / 2)) || fail "could not move the pointer"
master_quits "$session" end.go
echo "PASS"
