#!/usr/bin/env bash
# A participant that may only view, turned to showing: orv-peer as master
# makes the client a view-only viewer and then changes the direction, so the
# client shows its screen with the view-only flag set. Its bar has no record,
# participants, change-direction, lock and pause buttons (scroll position,
# application filter and exit stay), and control stays locked (the relay
# logs controller 0). Started with /noendmsg, the client shows no
# session-ended window when the master ends the session. A screenshot of the
# bar goes to $ORV_BUILD_DIR/screenshots.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
bar_left=$(((1024 / 2) - 320))

wine_setup
relay_start
shots=${ORV_BUILD_DIR:-$WINE_WORK}/screenshots
mkdir -p "$shots"
peer_start --create 23456 --name Master --step "wait-members 1 120" --step "assign-view-only newest" \
  --step "wait-file $WINE_WORK/viewing 120" --step "command 2 newest" \
  --step "wait-file $WINE_WORK/seen 180" --step "quit-all" --step "wait-left 60"
orv_install_for_relay
wine_start "$ORV_EXE" /sid:23456 "/server:$RELAY_ADDR" /username:watcher /noendmsg
session=$WINE_PID

peer_wait "ack assign-view-only" 120 || fail "the client did not take the view-only role"
trace_wait "view: window up" 60 || fail "the view window did not come up"
touch "$WINE_WORK/viewing"
peer_wait "ack command 2" 60 || fail "the client did not acknowledge the change of direction"
trace_wait "session bar: shown" 60 || fail "the client did not start showing after the swap"
share_desktop_agree
grep -q 'is "watcher", showing, controller 0$' "$RELAY_LOG" || fail "a view-only participant reported control on"

children=$(bar_children)
echo "$children"
for id in 1004 1005 1007 1008 1099; do
  grep -qx "$id hidden" <<<"$children" || fail "button $id is on the bar of a view-only participant"
done
for id in 1006 1009 1010; do
  grep -qx "$id shown" <<<"$children" || fail "button $id is missing from the bar"
done
echo "the view-only bar shows only the scroll position, application filter and exit buttons"
[ "$(winauto text --caption "Orvalo 2.34" | grep -c '^Control OFF')" = 1 ] || fail "the bar does not say Control OFF"

# Pointer on the bar's strip: it comes down in full for the picture.
for tick in $(seq 0 49); do
  [ $((tick % 10)) != 0 ] || winauto point 512 2 || fail "could not move the pointer"
  [ "$(bar_rect)" = "$bar_left,0,$((bar_left + 640)),35" ] && break
  sleep 0.1
done
[ "$(bar_rect)" = "$bar_left,0,$((bar_left + 640)),35" ] || fail "the bar did not come down: $(bar_rect)"
sleep 0.3
wine_screenshot "$WINE_WORK/bar.png"
convert "$WINE_WORK/bar.png" -crop 700x60+$((bar_left - 30))+0 +repage "$shots/session_bar_view_only.png"

touch "$WINE_WORK/seen"
peer_wait "ack quit-all" 60 || fail "the client did not acknowledge QuitSession"
rc=0
wine_wait_exit "$session" 60 || rc=$?
[ "$rc" = 0 ] || fail "the client exited with $rc"
peer_wait_exit 60 || rc=$?
[ "$rc" = 0 ] || fail "the master ended with $rc (the client did not leave)"
trace_has "session: ended" || fail "the client did not end its session"
! trace_has "session-ended window: shown" || fail "the session-ended window was shown despite /noendmsg"
echo "/noendmsg: the client ended without the session-ended window"
echo "PASS"
