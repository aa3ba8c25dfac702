#!/usr/bin/env bash
# The public chat window, with orv_k.exe viewing and orv-peer as the
# session's master:
#   - the window is made hidden at start;
#   - the view window's system menu holds "Public Chat", which shows it with
#     its initial input text;
#   - a line with blanks around it, sent with Send, reaches the master
#     trimmed; a line sent with Enter reaches it too; blanks alone send
#     nothing;
#   - the master's line appears in the history as "hh:mm:ss: Master says:"
#     CR LF and the text; the own lines appear under the own name;
#   - the close box (Alt+F4) only hides the window; opened again, it shows
#     the same history.
# Screenshots of the open system menu and of the window go to
# $ORV_BUILD_DIR/screenshots.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
session_number=23617
caption="Public Chat - Orvalo"
view_caption="Orvalo 2.34"

# A window alone, cut out of the screen.
window_shot() {  # CAPTION OUT.png
  local x y w h
  read -r x y w h < <(winauto rect --caption "$1" --timeout 10000 | sed -n 's/^rect //p')
  wine_screenshot "$WINE_WORK/screen.png"
  convert "$WINE_WORK/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$2"
}

wine_setup
relay_start
peer_start --create "$session_number" --name Master \
  --step "wait-members 1 120" --step "assign-view newest" \
  --step "wait-file $WINE_WORK/chat.go 120" --step "say Hello%20public%20chat" \
  --step "wait-file $WINE_WORK/seen 300" --step "quit-all" --step "wait-left 60"
orv_install_for_relay
wine_start "$ORV_EXE" "/sid:$session_number" "/server:$RELAY_ADDR" /username:viewer
session=$WINE_PID

trace_wait "public chat: window made" 60 || fail "no public chat window"
winauto hidden --caption "$caption" --timeout 20000 >/dev/null || fail "the public chat window is not there hidden"
peer_wait "ack assign-view" 120 || fail "the client did not take the viewing role"
trace_wait "view: window up" 60 || fail "no view window"
master_id=$(sed -n 's/^created [0-9]* as \([0-9]*\).*/\1/p' "$PEER_LOG" | head -n 1)
[ -n "$master_id" ] || fail "the master's id is not in its log"

# The system menu opens on a click on the caption's icon; its last item is
# "Public Chat", picked with the keys as a user would. The window comes to
# the front, also when it was shown already.
open_public_chat() {  # [SCREENSHOT.png of the open menu]
  local asked
  asked=$(grep -c "view: public chat asked for" "$(orv_trace_path)" || true)
  winauto click --caption "$view_caption" --at 12,12 >/dev/null || fail "could not click the view's system menu"
  sleep 1
  [ -z "${1:-}" ] || wine_screenshot "$1"
  winauto keys --caption "$view_caption" --keys "up,enter" >/dev/null || fail "could not pick the menu item"
  for _ in $(seq 1 200); do
    [ "$(grep -c "view: public chat asked for" "$(orv_trace_path)")" -gt "$asked" ] && return 0
    sleep 0.1
  done
  fail "the system menu's Public Chat did not reach the view"
}

mkdir -p "$build/screenshots"
open_public_chat "$build/screenshots/view_system_menu.png"
trace_wait "public chat: shown" 20 || fail "the public chat window was not shown"
winauto wait --caption "$caption" --timeout 20000 >/dev/null || fail "the public chat window is not visible"
[ "$(winauto read --caption "$caption" --control 1002)" = '"Enter a message and press SEND"' ] ||
  fail "the input does not start with its hint"
echo "the view's system menu shows the public chat window"

# Send: the text without its blanks.
winauto type --caption "$caption" --control 1002 --text "  hello from the viewer  " >/dev/null ||
  fail "could not type"
winauto press --button Send --caption "$caption" >/dev/null || fail "could not press Send"
peer_wait "length 21 text hello%20from%20the%20viewer" 30 || fail "the master did not get the trimmed line"
client_id=$(sed -n 's/^chat from \([0-9]*\) author [0-9]* length 21 .*/\1/p' "$PEER_LOG" | head -n 1)
[ "$(winauto read --caption "$caption" --control 1002)" = '""' ] || fail "the input was not emptied"
echo "Send: the master got the trimmed line from participant $client_id"

# Blanks alone send nothing; Enter in the input sends.
winauto type --caption "$caption" --control 1002 --text "    " >/dev/null || fail "could not type blanks"
winauto keys --caption "$caption" --control 1002 --keys "enter" >/dev/null || fail "could not press Enter"
trace_wait "public chat: nothing to send" 20 || fail "blanks alone were not refused"
winauto type --caption "$caption" --control 1002 --text "by enter" >/dev/null || fail "could not type"
winauto keys --caption "$caption" --control 1002 --keys "enter" >/dev/null || fail "could not press Enter"
peer_wait "length 8 text by%20enter" 30 || fail "Enter did not send the line"
[ "$(grep -c "^chat from $client_id " "$PEER_LOG")" = 2 ] || fail "the master got other than two chat lines"
echo "blanks alone sent nothing, Enter sent its line"

# The master's line, under the master's name from the participant list.
touch "$WINE_WORK/chat.go"
trace_wait "public chat: entry by $master_id Master, 17 bytes" 60 || fail "the master's line was not shown"
history=$(winauto read --caption "$caption" --control 1001)
time_re='[0-9]{2}:[0-9]{2}:[0-9]{2}'
grep -qE "^\"$time_re: viewer says:\\\\r\\\\nhello from the viewer\\\\r\\\\n$time_re: viewer says:\\\\r\\\\nby enter\\\\r\\\\n$time_re: Master says:\\\\r\\\\nHello public chat\\\\r\\\\n\"$" <<<"$history" ||
  fail "history reads $history"
echo "history: $history"
# The master's line brought the collaboration window up over it.
open_public_chat
sleep 0.5
window_shot "$caption" "$build/screenshots/public_chat.png"

# The close box only hides the window.
winauto keys --caption "$caption" --keys "alt+f4" >/dev/null || fail "could not close the window"
trace_wait "public chat: hidden" 20 || fail "closing did not hide the window"
winauto hidden --caption "$caption" --timeout 20000 >/dev/null || fail "the closed window is gone, not hidden"
open_public_chat
winauto wait --caption "$caption" --timeout 20000 >/dev/null || fail "the window did not come back"
[ "$(winauto read --caption "$caption" --control 1001)" = "$history" ] || fail "the history changed while hidden"
echo "closing hid the window; opened again it shows the same history"

master_quits "$session"
trace_has "public chat: window closed" || fail "the public chat window was not closed at the end"
echo "PASS"
