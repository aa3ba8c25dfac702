#!/usr/bin/env bash
# The showing side's session bar and the consent it asks for, with the real
# orv_k.exe and orv-peer as the viewing master:
#   - with the share-desktop warning due, the peer receives ScreenInfo and
#     then no screen update for 3 s;
#   - the bar sits centred at the top, 640 x 35, slides up to a 6-pixel strip
#     within a second and comes back when the pointer is on that strip;
#   - the client, not the master, broadcasts its rights from the c_ keys and
#     its bar has no change-direction button;
#   - yes: after Yes (pressed with winauto) updates come and the peer's
#     picture equals the screen; the participants button brings up the
#     collaboration window; the master then ends the session;
#   - no: after No the client leaves and the peer never received an update;
#   - the lock button (F11's command) locks control and, with one viewer,
#     gives it back to that viewer without a menu: the relay logs each
#     controller id the client reports;
#   - yes, then a broadcast display change: the capture is built again (the
#     peer gets ScreenClosed and a new ScreenInfo);
#   - yes, then a third participant joins (the master makes it a viewer): the
#     name tags are made again for both others, and unlocking opens the lock
#     menu, whose "everyone" item gives control to everybody and whose
#     "lock" item keeps it locked; when the third leaves, the tags are made
#     again for the one other.
# Screenshots of the warning, of the bar (expanded and slid up) and of the
# lock menu go to $ORV_BUILD_DIR/screenshots.
#   orv_k_bar_test.sh yes|no
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
answer=${1:?usage: orv_k_bar_test.sh yes|no}
warning="Share this desktop"
hold_s=3
screen_w=1024
bar_left=$(((screen_w / 2) - 320))

# Waits (up to 5 s) until the bar's rectangle is RECT, with the pointer at
# X Y. The pointer is put there again every second: under load, Wine may take
# a late motion event of the X server's for the pointer's position.
expect_bar_at() {  # RECT WHAT X Y
  local rect= tick
  for tick in $(seq 0 49); do
    [ $((tick % 10)) != 0 ] || winauto point "$3" "$4" || fail "could not move the pointer"
    rect=$(bar_rect)
    [ "$rect" = "$1" ] && { echo "bar $2: $rect"; return 0; }
    sleep 0.1
  done
  fail "bar $2: at '$rect', expected $1"
}

updates() { grep -c "^screen-update " "$PEER_LOG" || true; }
controller_reports() { grep -c "is \"tester\", showing, controller $1\$" "$RELAY_LOG" || true; }
THIRD_PID=

# The third participant is ours to end as well.
wine_test_cleanup() {
  [ -z "$THIRD_PID" ] || { kill "$THIRD_PID" 2>/dev/null || true; wait "$THIRD_PID" 2>/dev/null || true; }
  update_hosts_release
  session_stop
}

# Waits until the relay has logged controller ID more than COUNT times.
expect_controller() {  # ID COUNT WHAT
  for _ in $(seq 1 100); do [ "$(controller_reports "$1")" -gt "$2" ] && break; sleep 0.1; done
  [ "$(controller_reports "$1")" -gt "$2" ] || fail "$3 was not reported to the relay (controller $1)"
}

# Presses F11 on the bar while control is given and then again: the second
# press opens the lock menu, where KEYS choose an item.
unlock_with_menu() {  # KEYS [SHOT]
  local locked
  # For the picture the bar is down in full; it stays so while the menu is open.
  [ -z "${2:-}" ] || expect_bar_at "$bar_left,0,$((bar_left + 640)),35" "expanded for the menu" $((bar_left + 150)) 2
  locked=$(controller_reports 0)
  winauto press --button F11 --caption "Orvalo 2.34" --timeout 10000 >/dev/null || fail "could not press F11"
  expect_controller 0 "$locked" "locking control"
  winauto press --button F11 --caption "Orvalo 2.34" --timeout 10000 >/dev/null || fail "could not press F11"
  for _ in $(seq 1 100); do winauto list | grep -q 'class="#32768"' && break; sleep 0.1; done
  winauto list | grep -q 'class="#32768"' || fail "unlocking with two others opened no menu"
  if [ -n "${2:-}" ]; then
    sleep 0.3
    wine_screenshot "$WINE_WORK/menu.png"
    convert "$WINE_WORK/menu.png" -crop 760x140+$((bar_left - 30))+0 +repage "$2"
  fi
  winauto keys --caption "Orvalo 2.34" --keys "$1" --timeout 10000 >/dev/null || fail "could not choose in the menu"
}

wine_setup
relay_start
shots=${ORV_BUILD_DIR:-$WINE_WORK}/screenshots
mkdir -p "$shots"
cmp=$WINE_WORK/cmp
mkdir -p "$cmp"

# A session of three needs a password on the relay.
peer_start --create 34567 --password trio --name Master --view --step "wait-members 1 120" \
  --step "assign-show newest" --step "wait-file $cmp/go 180" --step "wait-still 700 60" \
  --step "snapshot $cmp/view.png" --step "convert-screenshot $cmp/shot.ppm $cmp/expected.png" \
  --step "wait-members 2 180" --step "assign-view newest" \
  --step "wait-file $WINE_WORK/seen 180" --step "quit-all" --step "wait-left 60"
orv_install_for_relay
wine_start "$ORV_EXE" /sid:34567 "/server:$RELAY_ADDR" /username:tester /pwd:trio
session=$WINE_PID

peer_wait "ack assign-show" 120 || fail "the client did not take the showing role"
winauto wait --caption "$warning" --timeout 60000 >/dev/null || fail "no share-desktop warning"
peer_wait "screen-open" 60 || fail "no ScreenInfo while the warning is open"
held_from=$SECONDS

# Off the bar: it slides up and leaves a 6-pixel strip.
expect_bar_at "$bar_left,-29,$((bar_left + 640)),6" "slid up" 512 700
wine_screenshot "$WINE_WORK/slid.png"
convert "$WINE_WORK/slid.png" -crop 700x60+$((bar_left - 30))+0 +repage "$shots/session_bar_slid_up.png"
# On the strip: it comes back in full.
expect_bar_at "$bar_left,0,$((bar_left + 640)),35" "expanded" 512 2
sleep 0.3
wine_screenshot "$WINE_WORK/expanded.png"
convert "$WINE_WORK/expanded.png" -crop 700x60+$((bar_left - 30))+0 +repage "$shots/session_bar_expanded.png"
# A participant without the master right starts from the c_ keys: no change
# of direction (c_allowswitchtonorm 0), chat (c_allowchat 1), no upload; its
# bar follows them and it tells the others.
grep -qx "1005 hidden" <<<"$(bar_children)" || fail "the change-direction button is on the bar without that right"
peer_wait "rights 2 id 2 master 0 direction 0 chat 1 upload 0" 30 || fail "the client did not broadcast its rights"
winauto point 512 700 || fail "could not move the pointer"
wine_screenshot "$shots/share_desktop_warning.png"

while [ $((SECONDS - held_from)) -lt "$hold_s" ]; do sleep 0.2; done
[ "$(updates)" = 0 ] || fail "screen updates left before the user agreed"
echo "no screen update for ${hold_s} s while the warning was unanswered"

case $answer in
  yes)
    winauto press --button Yes --caption "$warning" --timeout 10000 >/dev/null || fail "could not press Yes"
    peer_wait "screen-update" 60 || fail "no screen update after Yes"
    echo "updates came after Yes"
    expect_bar_at "$bar_left,-29,$((bar_left + 640)),6" "slid up after Yes" 512 700
    # The warning is gone and the bar rests: the peer's picture must equal
    # the screen.
    screenshot_ppm=$cmp/shot.ppm
    import -display "$DISPLAY" -window root -depth 8 "$screenshot_ppm"
    touch "$cmp/go"
    peer_wait "converted $cmp/expected.png" 120 || fail "no picture from the peer"
    diff=$(compare -metric AE "$cmp/view.png" "$cmp/expected.png" null: 2>&1 || true)
    [ "$diff" = 0 ] || fail "$diff pixels differ between the peer's picture and the screen"
    echo "the viewer's picture equals the screen"
    # A change of resolution (the system's broadcast, as Xvfb cannot change
    # its own): the capture is built again, so the viewer gets ScreenClosed
    # and a new ScreenInfo, and control stays as it was.
    opens=$(grep -c "^screen-open " "$PEER_LOG" || true)
    winauto display-change >/dev/null || fail "could not broadcast a display change"
    for _ in $(seq 1 200); do [ "$(grep -c "^screen-open " "$PEER_LOG" || true)" -gt "$opens" ] && break; sleep 0.1; done
    [ "$(grep -c "^screen-open " "$PEER_LOG" || true)" -gt "$opens" ] || fail "no new ScreenInfo after the display changed"
    grep -q "^screen-closed " "$PEER_LOG" || fail "the old screen was not closed after the display changed"
    trace_has "showing: the capture is built again for the changed display" || fail "the trace does not show the restart"
    echo "a display change built the capture again: ScreenClosed, then a new ScreenInfo"
    everyone=$(controller_reports -1)
    [ "$everyone" -ge 1 ] || fail "the client did not report control for everyone at the start"
    winauto press --button F11 --caption "Orvalo 2.34" --timeout 10000 >/dev/null || fail "could not press F11"
    for _ in $(seq 1 100); do [ "$(controller_reports 0)" -ge 1 ] && break; sleep 0.1; done
    [ "$(controller_reports 0)" -ge 1 ] || fail "locking control was not reported to the relay"
    [ "$(winauto text --caption "Orvalo 2.34" | grep -c '^Control OFF')" = 1 ] || fail "the bar does not say Control OFF"
    winauto press --button F11 --caption "Orvalo 2.34" --timeout 10000 >/dev/null || fail "could not press F11"
    master_id=$(sed -n 's/.*participant \([0-9]*\) "Master".*/\1/p' "$RELAY_LOG" | head -n 1)
    for _ in $(seq 1 100); do [ "$(controller_reports "$master_id")" -ge 1 ] && break; sleep 0.1; done
    [ "$(controller_reports "$master_id")" -ge 1 ] || fail "control was not given to the one viewer ($master_id)"
    echo "F11 locked control and gave it to the one viewer, both reported to the relay"

    "$ORV_NATIVE_DIR/orv-peer" --relay "$RELAY_ADDR" --port "$RELAY_DIRECT_PORT" --join 34567 --password trio \
      --name Third --step "wait-file $WINE_WORK/third-leaves 180" --step "leave" >"$WINE_WORK/third.log" 2>&1 &
    THIRD_PID=$!
    peer_wait "ack assign-view" 120 || fail "the third participant did not take the viewing role"
    for _ in $(seq 1 100); do trace_has "name tags: made again, 2 now" && break; sleep 0.1; done
    trace_has "name tags: made again, 2 now" || fail "the name tags were not made again for the newcomer"
    everyone=$(controller_reports -1)
    # The menu: one item per other participant, a separator, everyone, lock.
    unlock_with_menu down,down,down,enter "$shots/session_bar_lock_menu.png"
    expect_controller -1 "$everyone" "control for everyone from the menu"
    for _ in $(seq 1 50); do trace_in_order "session bar: controller id -1" "name tags: made again" && break; sleep 0.1; done
    trace_in_order "session bar: controller id -1" "name tags: made again" ||
      fail "choosing in the menu did not make the name tags again"
    locked=$(controller_reports 0)
    unlock_with_menu down,down,down,down,enter
    expect_controller 0 "$((locked + 1))" "keeping control locked from the menu"
    [ "$(winauto text --caption "Orvalo 2.34" | grep -c '^Control OFF')" = 1 ] || fail "the bar does not say Control OFF"
    echo "with two others the lock menu gave control to everyone and then kept it locked"
    # The third leaves: its tag goes.
    touch "$WINE_WORK/third-leaves"
    rc=0
    for _ in $(seq 1 300); do kill -0 "$THIRD_PID" 2>/dev/null || break; sleep 0.1; done
    wait "$THIRD_PID" || rc=$?
    THIRD_PID=
    [ "$rc" = 0 ] || fail "the third participant ended with $rc: $(cat "$WINE_WORK/third.log")"
    trace_wait "name tags: made again, 1 now" 30 || fail "the name tags were not made again when the third left"
    echo "the name tags follow the participants: made again for the newcomer and after it left"
    # The participants button brings up the collaboration window.
    winauto press --control 1004 --caption "Orvalo 2.34" --timeout 10000 >/dev/null ||
      fail "could not press the participants button"
    winauto wait --caption Collaboration --timeout 20000 >/dev/null || fail "no collaboration window from the bar"
    echo "the participants button shows the collaboration window"
    master_quits "$session"
    ;;
  no)
    winauto press --button No --caption "$warning" --timeout 10000 >/dev/null || fail "could not press No"
    close_session_ended
    rc=0
    wine_wait_exit "$session" 60 || rc=$?
    [ "$rc" = 0 ] || fail "the client exited with $rc after No"
    [ "$(updates)" = 0 ] || fail "the peer received a screen update although the user said No"
    echo "the client left after No; no screen update was sent"
    ;;
  *) fail "unknown answer $answer" ;;
esac
trace_in_order "session: showing loop" "share-desktop warning: ${answer^}" ||
  fail "the trace does not show the warning answered"
echo "PASS"
