#!/usr/bin/env bash
# orv_k.exe controls orv-peer's shown screen from its view window, end to
# end: the master (orv-peer) makes the client a viewer and its master, and
# shows a 1280 x 900 screen; winauto's real input on the view must reach the
# peer as input events at the mapped remote point (scroll mode at 0,0, so
# the client point itself) with the right flags:
#   - a click: a down and an up with the move flag; a double click: one
#     event with both the down and the up flag;
#   - "a": its down and up; Shift+A: Shift's down first; the Windows key:
#     only its up, with the extended flag;
#   - 30 pointer moves within 300 ms: at most four move events, the last one
#     at the final point; a wheel turn: the wheel flag alone with its delta,
#     at the pointer's point;
#   - the toolbar's Ctrl+Alt+Del button: F12 down, scan code 0; its lock
#     button: control command 15, then 16, to the peer;
#   - the tools menu (screenshot with its key submenu open): Alt+Tab arrives
#     as special action 2 value 1;
#   - Shift held while another window takes the focus: the view sends
#     Shift's up (left Shift, 160) while the key is still held;
#   - the client, master now, ends the session with its Exit and the peer is
#     told to quit (the old master can no longer end it).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
session_number=23482

# Waits for a peer line matching an extended regular expression.
peer_wait_re() {  # REGEX SECONDS
  local deadline=$((SECONDS + $2))
  until grep -qE -- "$1" "$PEER_LOG" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "--- peer ---" >&2; tail -n 40 "$PEER_LOG" >&2; return 1; }
    sleep 0.1
  done
}

# Input lines of the peer from line FROM on.
input_since() { tail -n +"$1" "$PEER_LOG" | grep -E "^input [0-9]+ " || true; }
peer_lines() { wc -l <"$PEER_LOG"; }

# The client area's screen place "X Y" from the last traced geometry.
client_origin() {
  grep -F "view: client at " "$(orv_trace_path)" | tail -n 1 | sed -E 's/.*client at (-?[0-9]+),(-?[0-9]+) .*/\1 \2/'
}

# Clicks N times at client point (X, Y) of the view.
click_client() {  # X Y N
  local cx cy wx wy
  read -r cx cy < <(client_origin)
  read -r _ wx wy _ < <(winauto rect --caption-part "Orvalo" --timeout 20000 | grep '^rect ')
  winauto click --caption-part "Orvalo" --at "$((cx + $1 - wx)),$((cy + $2 - wy))" --clicks "$3" \
    --timeout 20000 >/dev/null || fail "could not click the view at $1,$2"
}

wine_setup
relay_start
peer_start --create "$session_number" --name Master \
  --step "wait-members 1 120" --step "assign-view newest" --step "command 11 newest" \
  --step "wait-file $WINE_WORK/show.go 120" --step "show 1280 900 8" \
  --step "wait-quit 400"
orv_install_for_relay
wine_start "$ORV_EXE" "/sid:$session_number" "/server:$RELAY_ADDR" /username:viewer
session=$WINE_PID

peer_wait "ack assign-view" 120 || fail "the client did not take the viewing role"
peer_wait "ack command 11" 60 || fail "the client did not take the master right"
# The screen is shown once the view window takes it.
trace_wait "view: window up" 60 || fail "the view window did not come up"
touch "$WINE_WORK/show.go"
peer_wait "show 1280x900 depth 8" 60 || fail "the peer did not show"
trace_wait "view: screen " 60 || fail "no screen reached the view window"
trace_wait "view: panel rests at " 30 || fail "the toolbar panel did not slide out"
read -r cx cy < <(client_origin)
echo "the view's client area is at $cx,$cy"

# A click and a double click at their mapped points.
from=$(peer_lines)
click_client 300 200 1
peer_wait_re "^input [0-9]+ mouse 300 200 flags 0x8005 wheel 0" 30 || fail "the click's up did not arrive"
input_since "$from" | grep -qE "mouse 300 200 flags 0x8003 wheel 0" || fail "the click's down did not arrive"
echo "a click arrives as down and up at 300,200"
from=$(peer_lines)
click_client 320 220 2
peer_wait_re "^input [0-9]+ mouse 320 220 flags 0x8007 wheel 0" 30 ||
  fail "the double click did not arrive as one event with both flags"
echo "the double click's second click carries the down and the up flag"

# Keys: the view is in front after the clicks.
from=$(peer_lines)
winauto keys --caption-part "Orvalo" --keys "a,shift+b,lwin" --timeout 20000 >/dev/null || fail "could not type"
peer_wait_re "^input [0-9]+ key 91 [0-9]+ flags 0x3" 30 || fail "the Windows key's up did not arrive"
keys=$(input_since "$from" | grep " key " | sed -E 's/^input [0-9]+ key //')
echo "$keys"
grep -qE "^65 30 flags 0x0$" <<<"$keys" || fail "a's down did not arrive with scan code 30"
grep -qE "^65 30 flags 0x2$" <<<"$keys" || fail "a's up did not arrive"
[ "$(grep -E '^(16|66) ' <<<"$keys" | head -n 2 | cut -d' ' -f1 | tr '\n' ' ')" = "16 66 " ] ||
  fail "Shift's down did not come before B's"
grep -qE "^91 .* flags 0x[01]$" <<<"$keys" && fail "the Windows key's down was sent"
echo "keys arrive with their scan codes; the Windows key sends only its up"

# Thirty moves within 300 ms.
read -r cx cy < <(client_origin)
winauto point "$((cx + 380))" "$((cy + 280))" >/dev/null
peer_wait_re "^input [0-9]+ mouse 380 280 flags 0x8001" 30 || fail "the first move did not arrive"
sleep 1
from=$(peer_lines)
glided=$(winauto glide "$((cx + 401))" "$((cy + 301))" "$((cx + 430))" "$((cy + 330))" 30 261) || fail "could not glide"
echo "$glided"
peer_wait_re "^input [0-9]+ mouse 430 330 flags 0x8001" 30 || fail "the final position did not arrive"
sleep 1
moves=$(input_since "$from" | grep -cE " flags 0x8001 " || true)
last=$(input_since "$from" | grep -E " flags 0x8001 " | tail -n 1)
echo "30 moves arrived as $moves events, the last: $last"
[ "$moves" -ge 1 ] && [ "$moves" -le 4 ] || fail "30 moves in 300 ms arrived as $moves events"
grep -qE "mouse 430 330 " <<<"$last" || fail "the last move event is not at the final position"

winauto wheel -120 >/dev/null || fail "could not turn the wheel"
peer_wait_re "^input [0-9]+ mouse 430 330 flags 0x800 wheel -120$" 30 || fail "the wheel turn did not arrive"
echo "a wheel turn arrives with the wheel flag alone and its delta"

# The toolbar's Ctrl+Alt+Del button sends F12.
winauto press --button "Ctrl+Alt+Del" --caption-part "Orvalo" --timeout 20000 >/dev/null ||
  fail "could not press the Ctrl+Alt+Del button"
peer_wait_re "^input [0-9]+ key 123 0 flags 0x0$" 30 || fail "the button's F12 did not arrive"
echo "the Ctrl+Alt+Del button sends an F12 down"

for command in 15 16; do
  winauto press --button "Lock remote input on/off" --caption-part "Orvalo" --timeout 20000 >/dev/null ||
    fail "could not press the lock button"
  peer_wait "message 1 length 8 command $command" 30 || fail "the lock button did not send command $command"
done
echo "the lock button sends control command 15, then 16"

# The tools menu: Send key combination > Alt+Tab, with the toolbar pinned
# into view (the pin shows Wingdings 0xE0 while not pinned).
winauto press --button "$(printf '\xc3\xa0')" --caption-part "Orvalo" --timeout 20000 >/dev/null || fail "could not pin"
deadline=$((SECONDS + 30))
until grep -F "view: panel rests at " "$(orv_trace_path)" | tail -n 1 | grep -q "rests at 0,"; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the pinned panel did not slide into view"
  sleep 0.1
done
winauto press --button "Tools" --caption-part "Orvalo" --timeout 20000 >/dev/null || fail "could not press Tools"
trace_wait "view: tools menu open" 30 || fail "the tools menu did not open"
sleep 0.5
winauto keys --caption-part "Orvalo" --keys "down,down,down,right" --timeout 20000 >/dev/null ||
  fail "could not walk the menu"
sleep 1
mkdir -p "$build/screenshots"
wine_screenshot "$build/screenshots/view_tools_menu.png"
winauto keys --caption-part "Orvalo" --keys "enter" --timeout 20000 >/dev/null || fail "could not choose Alt+Tab"
trace_wait "view: tools menu closed, item " 30 || fail "the tools menu did not close"
peer_wait_re "^action [0-9]+ 2 1$" 30 || fail "Alt+Tab did not arrive as action 2 value 1"
echo "the tools menu's Alt+Tab arrives as action 2 value 1"

# Shift held while another window takes the focus.
winauto keys --caption-part "Orvalo" --keys "esc" --timeout 20000 >/dev/null || fail "could not bring the view to front"
said=$WINE_WORK/shift.log
from=$(peer_lines)
wine_start "$build/winauto.exe" shift --hold 12000 >"$said"
holder=$WINE_PID
# (winauto's held Shift carries no scan code.)
peer_wait_re "^input [0-9]+ key 16 [0-9]+ flags 0x0$" 30 || fail "Shift's down did not arrive"
sleep 2.5  # two rounds of the stuck-key repair: a held key is not released
input_since "$from" | grep -qE " key 160 [0-9]+ flags 0x2$" && fail "Shift's up was sent while it was held"
wine_start "$build/msgbox_fixture.exe" "Somewhere else" "Elsewhere"
elsewhere=$WINE_PID
peer_wait_re "^input [0-9]+ key 160 [0-9]+ flags 0x2$" 30 || fail "losing the focus did not send Shift's up"
grep -q "shift up" "$said" && fail "Shift's up came only after the key was let go"
trace_has "view: deactivated, 1 held keys sent up" || fail "Shift's up did not come from the focus loss"
echo "losing the focus with Shift held sends Shift's up (160)"
winauto press --button "Cancel" --caption "Elsewhere" --timeout 20000 >/dev/null || fail "could not close the box"
wine_wait_exit "$elsewhere" 30 >/dev/null || true
wine_wait_exit "$holder" 30 >/dev/null || true

# The client holds the master right now, so it ends the session: its Exit in
# a session of two asks nothing and tells the peer to quit.
client_ends_session "$session" --button Exit --caption-part "Orvalo"
echo "PASS"
