#!/usr/bin/env bash
# Changes of direction from the client's own buttons, with the real orv_k.exe
# and orv-peer as the session's master:
#   swap     two participants, the client viewing the master's screen. Its
#            toolbar has no change-direction button (c_allowswitchtopres 0)
#            until the master's rights record grants the change; then the
#            button is added. Pressing it asks the master, who shows, to
#            change direction: the master acknowledges ChangeDirection and
#            turns to viewing, and the client's role flips: its session bar
#            comes up and the master receives its screen.
#   refused  three participants, the client the only one showing. The
#            master's rights record brings the bar's change-direction button
#            up; pressing it gives the NOCHANGEDIR box (read and closed like
#            a user would), nobody is asked anything and the client goes on
#            showing.
# Screenshots of the toolbar with the button, of the bar after the swap, of
# the bar with the granted button and of the box go to
# $ORV_BUILD_DIR/screenshots.
#   master   three participants, the client made master while viewing, the
#            two others showing: its click on the first one's ChgDir cell asks
#            that one to change direction (it acknowledges and turns); the
#            third and the client itself are not asked.
#   orv_k_direction_test.sh swap|refused|master
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
mode=${1:?usage: orv_k_direction_test.sh swap|refused|master}
title="Orvalo 2.34"
refusal="Cannot change direction: At least one client must be showing or viewing."
bar_left=$(((1024 / 2) - 320))
THIRD_PID=
THIRD_LOG=

wine_test_cleanup() {
  [ -z "$THIRD_PID" ] || { kill "$THIRD_PID" 2>/dev/null || true; wait "$THIRD_PID" 2>/dev/null || true; }
  update_hosts_release
  session_stop
}

# "shown" or "hidden": child ID of the first window of CLASS, as winauto lists it.
child_state() {  # CLASS ID
  winauto list | sed -n "/class=\"$1\"/,/^window/p" | grep -m 1 "^  child $2 " |
    awk '{print ($NF == "hidden" ? "hidden" : "shown")}'
}

# Control commands of CODE a peer's log says it received as requests.
requests_in() {  # LOG CODE
  grep -c "^message 1 length 8 command $2\$" "$1" || true
}

# The window's rectangle "X Y W H" of the first window of CLASS.
window_rect() {  # CLASS
  winauto list | sed -n "s/.*class=\"$1\".* rect=\([-0-9]*\),\([-0-9]*\),\([-0-9]*\),\([-0-9]*\).*/\1 \2 \3 \4/p" |
    head -n 1 | awk '{print $1, $2, $3 - $1, $4 - $2}'
}

# The bar down in full, for its picture: the pointer on its strip.
bar_down() {
  for tick in $(seq 0 49); do
    [ $((tick % 10)) != 0 ] || winauto point 512 2 || fail "could not move the pointer"
    [ "$(bar_rect)" = "$bar_left,0,$((bar_left + 640)),35" ] && return 0
    sleep 0.1
  done
  fail "the bar did not come down: $(bar_rect)"
}

wine_setup
relay_start
shots=${ORV_BUILD_DIR:-$WINE_WORK}/screenshots
mkdir -p "$shots"
orv_install_for_relay

swap() {
  peer_start --create 23481 --name Master --step "wait-members 1 120" --step "assign-view newest" \
    --step "show 1024 768 8" --step "wait-file $WINE_WORK/grant 120" --step "rights 2 0 -1 -1 0" \
    --step "wait-turn 120" --step "wait-file $WINE_WORK/seen 180" --step "quit-all" --step "wait-left 60"
  wine_start "$ORV_EXE" /sid:23481 "/server:$RELAY_ADDR" /username:turner
  session=$WINE_PID

  peer_wait "ack assign-view" 120 || fail "the client did not take the viewing role"
  trace_wait "view: screen " 60 || fail "no screen reached the view window"
  [ "$(child_state OrvRemoteView 1002)" = hidden ] || fail "the toolbar has the change-direction button unasked"
  ! trace_has "view: change-direction button added" || fail "the button was added without the right"
  echo "without the right the toolbar has no change-direction button"

  touch "$WINE_WORK/grant"
  trace_wait "view: change-direction button added" 30 || fail "the master's grant did not add the button"
  [ "$(child_state OrvRemoteView 1002)" = shown ] || fail "the change-direction button is not shown"
  echo "the master's rights record added the change-direction button"

  # The panel slides away with its new width; pinned, it comes into view
  # for the picture.
  for _ in $(seq 1 300); do
    trace_in_order "view: change-direction button added" "view: panel rests at " && break
    sleep 0.1
  done
  trace_in_order "view: change-direction button added" "view: panel rests at " || fail "the panel did not slide away"
  rests=$(grep -cF "view: panel rests at " "$(orv_trace_path)")
  winauto press --button "$(printf '\xc3\xa0')" --caption "$title" --timeout 20000 >/dev/null ||
    fail "could not press the pin"
  for _ in $(seq 1 300); do
    [ "$(grep -cF "view: panel rests at " "$(orv_trace_path)")" -gt "$rests" ] && break
    sleep 0.1
  done
  grep -F "view: panel rests at " "$(orv_trace_path)" | tail -n 1 | grep -q "rests at 0," ||
    fail "the pinned panel did not slide into view"
  sleep 0.5
  read -r x y w h < <(window_rect OrvRemoteView)
  wine_screenshot "$WINE_WORK/toolbar.png"
  convert "$WINE_WORK/toolbar.png" -crop "${w}x$((h < 120 ? h : 120))+${x}+${y}" +repage \
    "$shots/view_change_direction_button.png"

  winauto press --button "Change direction" --caption "$title" --timeout 20000 >/dev/null ||
    fail "could not press the change-direction button"
  peer_wait "loop-end 4" 60 || fail "the master was not asked to change direction"
  [ "$(requests_in "$PEER_LOG" 2)" = 1 ] || fail "the master did not get exactly one ChangeDirection"
  peer_wait "turned viewing" 60 || fail "the master did not turn to viewing"
  trace_wait "direction: the viewer turns to showing" 60 || fail "the client's swap did not go ahead"
  trace_wait "session: showing loop" 60 || fail "the client's role did not flip to showing"
  trace_wait "session bar: shown" 60 || fail "no session bar after the swap"
  share_desktop_agree
  peer_wait "screen-open" 60 || fail "the master, now viewing, got no screen"
  grep -q 'is "turner", showing' "$RELAY_LOG" || fail "the client did not report showing to the relay"
  # The new role starts from its own keys: c_allowswitchtonorm 0.
  [ "$(child_state OrvSessionBar 1005)" = hidden ] || fail "the bar offers a change of direction without the right"
  echo "the swap: the master acknowledged and views, the client shows with its bar"
  bar_down
  sleep 0.3
  wine_screenshot "$WINE_WORK/bar.png"
  convert "$WINE_WORK/bar.png" -crop 700x60+$((bar_left - 30))+0 +repage "$shots/session_bar_after_swap.png"
  master_quits "$session"
}

refused() {
  # A session of three needs a password on the relay.
  peer_start --create 23482 --password trio --name Master --view --step "wait-members 1 120" \
    --step "assign-show newest" --step "wait-members 2 180" --step "assign-view newest" \
    --step "wait-file $WINE_WORK/grant 120" --step "rights 2 0 -1 -1 0" \
    --step "wait-file $WINE_WORK/seen 180" --step "quit-all" --step "wait-left 60"
  wine_start "$ORV_EXE" /sid:23482 "/server:$RELAY_ADDR" /username:shower /pwd:trio
  session=$WINE_PID

  peer_wait "ack assign-show" 120 || fail "the client did not take the showing role"
  share_desktop_agree
  trace_wait "session bar: shown" 60 || fail "no session bar"
  THIRD_LOG=$WINE_WORK/third.log
  "$ORV_NATIVE_DIR/orv-peer" --relay "$RELAY_ADDR" --port "$RELAY_DIRECT_PORT" --join 23482 --password trio \
    --name Third --step "wait-file $WINE_WORK/third-leaves 180" --step "leave" >"$THIRD_LOG" 2>&1 &
  THIRD_PID=$!
  peer_wait "ack assign-view" 120 || fail "the third participant did not take the viewing role"
  # The tags are made for both others, at first or again when the third came
  # after them.
  trace_wait_re "name tags: (2 made|made again, 2 now)" 60 || fail "the client's list did not take the third participant"
  [ "$(child_state OrvSessionBar 1005)" = hidden ] || fail "the bar offers a change of direction unasked"

  touch "$WINE_WORK/grant"
  trace_wait "session bar: change-direction button shown" 30 || fail "the master's grant did not show the button"
  [ "$(child_state OrvSessionBar 1005)" = shown ] || fail "the change-direction button is not shown"
  echo "the master's rights record brought up the bar's change-direction button"
  bar_down
  sleep 0.3
  wine_screenshot "$WINE_WORK/granted.png"
  convert "$WINE_WORK/granted.png" -crop 700x60+$((bar_left - 30))+0 +repage "$shots/session_bar_change_direction.png"

  winauto press --control 1005 --caption "$title" --timeout 20000 >/dev/null ||
    fail "could not press the change-direction button"
  # The box and the bar share their caption: the box is found by its class.
  box_text() { winauto list | sed -n '/class="#32770"/,/^window/p' | grep -F "text=\"$refusal\""; }
  for _ in $(seq 1 200); do box_text >/dev/null && break; sleep 0.1; done
  box_text >/dev/null || fail "no NOCHANGEDIR box: $(winauto list | sed -n '/class="#32770"/,/^window/p')"
  sleep 0.3
  read -r x y w h < <(window_rect "#32770")
  [ -n "${w:-}" ] || fail "the box is not listed"
  wine_screenshot "$WINE_WORK/box.png"
  convert "$WINE_WORK/box.png" -crop "${w}x${h}+${x}+${y}" +repage "$shots/no_change_direction_box.png"
  winauto press --button OK --caption "$title" --timeout 10000 >/dev/null || fail "could not press OK"
  trace_has "direction: participant 2 may not turn, nobody would be showing" || fail "the refusal is not traced"
  sleep 2  # what a wrong path would send goes out at once
  for log in "$PEER_LOG" "$THIRD_LOG"; do
    [ "$(requests_in "$log" 2)" = 0 ] && [ "$(requests_in "$log" 6)" = 0 ] ||
      fail "a change of direction was sent after the refusal ($log)"
  done
  ! trace_has "session: viewing loop" || fail "the client stopped showing after the refusal"
  [ "$(child_state OrvSessionBar 1005)" = shown ] || fail "the bar is gone after the refusal"
  echo "the refusal: NOCHANGEDIR shown, nothing sent, the client still shows"

  touch "$WINE_WORK/third-leaves"
  rc=0
  for _ in $(seq 1 300); do kill -0 "$THIRD_PID" 2>/dev/null || break; sleep 0.1; done
  wait "$THIRD_PID" || rc=$?
  THIRD_PID=
  [ "$rc" = 0 ] || fail "the third participant ended with $rc: $(cat "$THIRD_LOG")"
  master_quits "$session"
}

master() {
  # The participants page is the master's in a session of more than two.
  peer_start --create 23483 --password trio --name Master --step "wait-members 1 120" \
    --step "assign-view newest" --step "show 1024 768 8" --step "hand-over newest" --step "wait-turn 120" \
    --step "wait-quit 300"
  wine_start "$ORV_EXE" /sid:23483 "/server:$RELAY_ADDR" /username:chief /pwd:trio
  session=$WINE_PID
  peer_wait "ack hand-over" 120 || fail "the client did not take the master right"
  THIRD_LOG=$WINE_WORK/third.log
  "$ORV_NATIVE_DIR/orv-peer" --relay "$RELAY_ADDR" --port "$RELAY_DIRECT_PORT" --join 23483 --password trio \
    --name Third --step "show 640 480 8" --step "wait-quit 300" >"$THIRD_LOG" 2>&1 &
  THIRD_PID=$!
  trace_wait "session: this participant is now the master" 60 || fail "the client is not master"
  trace_wait "view: window up" 60 || fail "no view window"
  winauto press --button Users --caption "$title" --timeout 20000 >/dev/null || fail "could not press Users"
  trace_wait "collaboration: tabs Chat | File Board | Session / Users" 30 || fail "no Session / Users tab for the master"
  read -r wx wy _ _ < <(winauto rect --caption Collaboration --timeout 20000 | sed -n 's/^rect //p')
  read -r tx ty _ _ < <(winauto rect --caption Collaboration --control 1000 | sed -n 's/^rect //p')
  winauto click --caption Collaboration --at "$((tx - wx + 150)),$((ty - wy + 10))" >/dev/null ||
    fail "could not click the tab"
  trace_wait "collaboration: page 2 shown" 20 || fail "the Session / Users tab did not show the participants page"
  trace_wait "collaboration: 3 participants listed" 30 || fail "the page did not list three participants"
  for _ in $(seq 1 100); do grep -q "^show 640x480" "$THIRD_LOG" && break; sleep 0.1; done
  grep -q "^show 640x480" "$THIRD_LOG" || fail "the third participant does not show"
  # The client takes the third's screen only once its list shows it showing,
  # which the rule reads: its screen button tells.
  trace_wait_re "view: screen buttons .*Third" 60 || fail "the client's list never showed the third showing"
  # The master's row is the first (rows of 19 pixels under a header of
  # about 20); its ChgDir cell lies between 320 and 400.
  master_id=$(sed -n 's/^created [0-9]* as \([0-9]*\).*/\1/p' "$PEER_LOG" | head -n 1)
  read -r lx ly _ _ < <(winauto rect --caption Collaboration --control 1010 | sed -n 's/^rect //p')
  sleep 0.5
  winauto click --caption Collaboration --at "$((lx - wx + 360)),$((ly - wy + 30))" >/dev/null ||
    fail "could not click the ChgDir cell"
  trace_wait "collaboration: cell 4 of participant $master_id clicked" 10 || fail "the ChgDir cell was not taken"
  peer_wait "loop-end 4" 60 || fail "the other participant was not asked to change direction"
  [ "$(requests_in "$PEER_LOG" 2)" = 1 ] || fail "the other participant did not get exactly one ChangeDirection"
  peer_wait "turned viewing" 60 || fail "the other participant did not turn"
  trace_wait "direction: participant $master_id asked to turn" 60 || fail "the acknowledgement did not end the wait"
  # Nobody else is told: the client goes on viewing.
  ! trace_has "session: showing loop" || fail "the client turned too"
  [ "$(requests_in "$THIRD_LOG" 2)" = 0 ] || fail "the third participant was asked to turn"
  echo "the master's ChgDir click turned the participant clicked, and only it"
  winauto press --button Exit --caption "$title" --timeout 20000 >/dev/null || fail "could not press Exit"
  winauto press --button "Terminate session" --caption "$title" --timeout 20000 >/dev/null ||
    fail "no termination warning for a master of three"
  close_session_ended
  rc=0
  wine_wait_exit "$session" 60 || rc=$?
  [ "$rc" = 0 ] || fail "the client exited with $rc"
  peer_wait_exit 60 || rc=$?
  [ "$rc" = 0 ] || fail "the other participant ended with $rc"
}

"$mode"
echo "PASS"
