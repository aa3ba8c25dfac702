#!/usr/bin/env bash
# The screen that orv_k.exe shares is the display it runs on, whatever display
# the prefix saw before. The template prefix was made on a 1024 x 768 display
# and keeps that display's mode in its registry; a prefix used first on one
# display and then on another of a different size must not report the old
# size (an i686 orv_k.exe once sent a 1024 x 768 ScreenInfo from a
# 1280 x 800 display, and its picture covered only the top-left part).
# Two rounds in one prefix, each a session in which the master views the
# shared screen: first on a 1024 x 768 display, then, after the prefix's
# programs (and its desktop) ended, on a 1280 x 800 one. Each round checks
# the size in the ScreenInfo the master received, the size the program
# traced for its capture, and the size of the picture the master made.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"

one_round() {  # SIZE SESSION_NUMBER
  local size=$1 number=$2 picture=$WINE_WORK/viewer-$1.png got rc=0
  rm -f "$(orv_trace_path)" "$WINE_WORK/seen-$size"
  peer_start --create "$number" --name Master --view --step "wait-members 1 120" --step "assign-show newest" \
    --step "wait-screen 60" --step "snapshot $picture" --step "wait-file $WINE_WORK/seen-$size 120" \
    --step "quit-all" --step "wait-left 60"
  wine_start "$ORV_EXE" "/sid:$number" "/server:$RELAY_ADDR" /username:tester
  local session=$WINE_PID
  share_desktop_agree
  peer_wait "screen-open " 120 || fail "$size: the master got no ScreenInfo"
  peer_wait "snapshot $picture" 120 || fail "$size: the master made no picture"
  wine_screenshot "$WINE_WORK/shot-$size.png"
  touch "$WINE_WORK/seen-$size"
  peer_wait "ack quit-all" 60 || fail "$size: the client did not acknowledge QuitSession"
  close_session_ended
  wine_wait_exit "$session" 60 || rc=$?
  [ "$rc" = 0 ] || fail "$size: the client exited with $rc"
  peer_wait_exit 60 || fail "$size: the master did not end (the client did not leave)"
  got=$(sed -n 's/^screen-open [0-9]* \([0-9]*x[0-9]*\).*/\1/p' "$PEER_LOG" | head -n 1)
  [ "$got" = "$size" ] || { cat "$PEER_LOG" >&2; fail "$size display: the ScreenInfo says $got"; }
  trace_has "screen capture: $size at 0,0" || fail "$size display: the capture traced another size"
  got=$(identify -format '%wx%h' "$picture")
  [ "$got" = "$size" ] || fail "$size display: the master's picture is $got"
  echo "$size display: ScreenInfo, capture and picture are $size"
}

wine_setup
relay_start
orv_install_for_relay
one_round 1024x768 23456
wine_switch_display 1280x800
one_round 1280x800 23457
echo "PASS"
