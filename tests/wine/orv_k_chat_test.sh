#!/usr/bin/env bash
# Chat and the collaboration window, with orv_k.exe viewing and orv-peer as
# the session's master:
#   - the view's Users button brings the window up;
#   - the master's chat line brings the window up with the chat page; the
#     entry names the master (in its colour); a line whose author field
#     names someone else is still shown under the master, who sent it;
#   - typed in the chat page: "hi" and Enter reaches the master as "hi"; a
#     pasted "a" CR LF "b" goes at once as "ab"; a pasted 600-byte line
#     reaches the master cut to 511 bytes while the own history keeps 600;
#   - once the master handed over the master right and a third participant
#     joined, the window's next showing has the File Board and Session /
#     Users tabs, and the participants page lists all three; a click on a
#     row's Set cell asks before handing the master right on, one on its
#     Chat cell flips that participant's chat right and broadcasts it.
# Screenshots of the chat page and of the participants page go to
# $ORV_BUILD_DIR/screenshots.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
session_number=23481
caption=Collaboration
second_pid=

stop_second() { [ -z "$second_pid" ] || kill "$second_pid" 2>/dev/null || true; }
trap 'stop_second' EXIT

# The collaboration window alone, cut out of the screen.
window_shot() {  # OUT.png
  local x y w h
  read -r x y w h < <(winauto rect --caption "$caption" --timeout 10000 | sed -n 's/^rect //p')
  wine_screenshot "$WINE_WORK/screen.png"
  convert "$WINE_WORK/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$1"
}

# A chat line the master printed: from the client, with this length and text.
expect_chat() {  # LENGTH TEXT WHAT
  peer_wait "author $client_id length $1 text $2" 30 || fail "$3: the master did not get '$2' ($1 bytes)"
  echo "$3: the master got $1 bytes"
}

wine_setup
relay_start --max-without-password 3
peer_start --create "$session_number" --name Master \
  --step "wait-members 1 120" --step "assign-view newest" \
  --step "wait-file $WINE_WORK/chat.go 120" \
  --step "say Hello%20from%20the%20master" --step "say not%20me 77" \
  --step "command 11 newest" --step "wait-members 2 120" --step "sleep 1500" --step "say now%20we%20are%20three" \
  --step "wait-quit 300"
orv_install_for_relay
wine_start "$ORV_EXE" "/sid:$session_number" "/server:$RELAY_ADDR" /username:viewer
session=$WINE_PID

peer_wait "ack assign-view" 120 || fail "the client did not take the viewing role"
trace_wait "collaboration: window made" 60 || fail "no collaboration window"
# The view window comes up in front; the chat lines must bring this window
# over it.
trace_wait "view: window up" 60 || fail "no view window"
# The view's Users button brings the window up (before any chat line).
shown=$(grep -c "collaboration: page 0 shown" "$(orv_trace_path)")
winauto press --button Users --caption-part "Orvalo" --timeout 20000 >/dev/null || fail "could not press Users"
for _ in $(seq 1 100); do
  [ "$(grep -c "collaboration: page 0 shown" "$(orv_trace_path)")" -gt "$shown" ] && break
  sleep 0.1
done
[ "$(grep -c "collaboration: page 0 shown" "$(orv_trace_path)")" -gt "$shown" ] || fail "Users did not show the window"
echo "the view's Users button shows the collaboration window"
master_id=$(sed -n 's/^created [0-9]* as \([0-9]*\).*/\1/p' "$PEER_LOG" | head -n 1)
[ -n "$master_id" ] || fail "the master's id is not in its log"
touch "$WINE_WORK/chat.go"

trace_wait "collaboration: chat entry by $master_id Master, 21 bytes" 60 || fail "the master's line was not shown"
trace_wait "collaboration: chat entry by $master_id Master, 6 bytes" 60 ||
  fail "the line with a forged author was not shown under the master"
grep -q "collaboration: chat entry by 77 " "$(orv_trace_path)" && fail "the forged author field was believed"
winauto wait --caption "$caption" --timeout 20000 >/dev/null || fail "the window did not come up"
history=$(winauto read --caption "$caption" --control 1001)
case $history in
  *"Master: Hello from the master"*"Master: not me"*) echo "history: both lines under Master" ;;
  *) fail "history reads $history" ;;
esac

# One click into the input line per step: a second click on the same spot
# would be a double click, which selects the word typed.
winauto keys --caption "$caption" --control 1002 --keys "h,i,enter" >/dev/null || fail "could not type"
peer_wait "length 2 text hi" 30 || fail "Enter did not send the line"
client_id=$(grep -oE "^chat from [0-9]+ author [0-9]+ length 2 text hi" "$PEER_LOG" | head -n 1 | cut -d' ' -f3)
echo "typed: 'hi' reached the master from participant $client_id"

winauto clip --text $'a\r\nb' >/dev/null || fail "could not fill the clipboard"
winauto keys --caption "$caption" --control 1002 --keys "ctrl+v" >/dev/null || fail "could not paste"
expect_chat 2 ab "pasted a CR LF b"
sleep 1

long=$(printf 'x%.0s' $(seq 1 600))
winauto clip --text "$long" >/dev/null || fail "could not fill the clipboard"
winauto keys --caption "$caption" --control 1002 --keys "ctrl+v,enter" >/dev/null || fail "could not paste"
expect_chat 511 "$(printf 'x%.0s' $(seq 1 511))" "a 600-byte line"
trace_wait_re "collaboration: chat entry by $client_id [^,]*, 600 bytes" 20 || fail "the own history lost the long line's end"
[ "$(winauto read --caption "$caption" --control 1002)" = '""' ] || fail "the input line was not emptied"
sleep 0.5
mkdir -p "$build/screenshots"
window_shot "$build/screenshots/collaboration_chat.png"

# A third participant; the client holds the master right by now.
peer_wait "ack command 11" 60 || fail "the client did not take the master right"
second_log=$WINE_WORK/second.log
"$ORV_NATIVE_DIR/orv-peer" --relay "$RELAY_ADDR" --port "$RELAY_DIRECT_PORT" --join "$session_number" --name Second \
  --step "wait-quit 300" >"$second_log" 2>&1 &
second_pid=$!
trace_wait "collaboration: chat entry by $master_id Master, 16 bytes" 120 || fail "the third line was not shown"
trace_wait "collaboration: tabs Chat | File Board | Session / Users" 30 || fail "no Session / Users tab for the master"
trace_wait "collaboration: 3 participants listed" 30 || fail "the page did not list three participants"

read -r wx wy _ _ < <(winauto rect --caption "$caption" | sed -n 's/^rect //p')
read -r tx ty _ _ < <(winauto rect --caption "$caption" --control 1000 | sed -n 's/^rect //p')
winauto click --caption "$caption" --at "$((tx - wx + 150)),$((ty - wy + 10))" >/dev/null || fail "could not click the tab"
trace_wait "collaboration: page 2 shown" 20 || fail "the Session / Users tab did not show the participants page"
sleep 0.5
window_shot "$build/screenshots/collaboration_participants.png"

# Clicks on drawn cells of the third row (Second's): rows are 19 pixels
# high under a header of about 20, so 70 pixels down is inside it. The
# master is asked before it hands its right on (No here); the chat right's
# cell flips the chat right in the rights table and broadcasts the entry.
second_id=$(sed -n 's/^joined [0-9]* as \([0-9]*\).*/\1/p' "$second_log" | head -n 1)
[ -n "$second_id" ] || fail "the second participant's id is not in its log"
read -r lx ly _ _ < <(winauto rect --caption "$caption" --control 1010 | sed -n 's/^rect //p')
click_cell() {  # X WHAT
  winauto click --caption "$caption" --at "$((lx - wx + $1)),$((ly - wy + 70))" >/dev/null || fail "could not click $2"
}
click_cell 30 "the Set cell"
winauto press --button No --caption "Orvalo 2.34" --timeout 20000 >/dev/null || fail "no question before the hand-over"
trace_wait "collaboration: cell 0 of participant $second_id clicked" 10 || fail "the Set cell was not taken"
trace_has "stub: hand-over of the master right" && fail "No still handed the master right over"
click_cell 455 "the Chat cell"
trace_wait "collaboration: cell 5 of participant $second_id clicked" 10 || fail "the Chat cell was not taken"
# The master's click flips Second's chat right (its entry here was never
# written, so "no" becomes the program's yes, -1) and broadcasts the entry.
deadline=$((SECONDS + 20))
until grep -qE "^rights [0-9]+ id $second_id master 0 direction 0 chat -1 upload 0" "$PEER_LOG"; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the Chat cell broadcast no granted chat right for participant $second_id"
  sleep 0.2
done
echo "cells: Set asks first, Chat flips and broadcasts the chat right of participant $second_id"

# The client holds the master right now, so it ends the session: the view's
# Exit warns a master of three, and "Terminate session" closes it for all.
winauto press --button Exit --caption-part "Orvalo" --timeout 20000 >/dev/null || fail "could not press Exit"
winauto press --button "Terminate session" --caption "Orvalo 2.34" --timeout 20000 >/dev/null ||
  fail "no termination warning for a master of three"
close_session_ended
rc=0
wine_wait_exit "$session" 60 || rc=$?
[ "$rc" = 0 ] || fail "the client exited with $rc"
trace_has "Closing session" || fail "the master did not close the session"
echo "PASS"
