#!/usr/bin/env bash
# The showing side's "Remote View" dialog, with the real orv_k.exe showing
# its screen and orv-peer as the viewing master:
#   - the peer sends a ViewState (scroll mode, a visible area); the session
#     bar's eye button opens "Remote View", whose legend names the viewer
#     and frames its area scaled to the preview; its force and depth buttons
#     are disabled while orv_k.exe is not the master;
#   - the peer makes orv_k.exe the master (command 11); opened again, the
#     dialog's "Force zoom mode" sends a ForceViewMode that the peer prints
#     (1, then 0 after "Force scroll mode"); a zoomed ViewState from the peer
#     turns the legend line into "Master ZOOM HIRES" without a frame;
#   - the depth button's menu sets the capture depth: the peer receives a
#     new ScreenInfo of 16 colours, and the button says "16 Colors".
#   - the client, master now, ends the session with the bar's Exit and the
#     peer is told to quit.
# A screenshot of the dialog goes to $ORV_BUILD_DIR/screenshots.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
session_number=45127
dialog="Remote View"
bar="Orvalo 2.34"

trace_wait() {  # TEXT SECONDS
  local deadline=$((SECONDS + $2))
  until trace_has "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || { tail -n 30 "$(orv_trace_path)" >&2; return 1; }
    sleep 0.1
  done
}

# The last legend the dialog traced.
last_legend() { grep -F "remote view: legend " "$(orv_trace_path)" | tail -n 1 | tr -d '\r' | sed 's/.*remote view: legend //'; }

# Opens the dialog and waits until it traced that it is shown (the window
# can exist a moment before that line is written).
open_dialog() {
  local shown deadline=$((SECONDS + 20))
  shown=$(grep -cF "remote view: shown" "$(orv_trace_path)" || true)
  winauto press --control 1006 --caption "$bar" --timeout 20000 >/dev/null || fail "could not press the eye button"
  winauto wait --caption "$dialog" --timeout 20000 >/dev/null || fail "the eye button opened no '$dialog' dialog"
  until [ "$(grep -cF "remote view: shown" "$(orv_trace_path)" || true)" -gt "$shown" ]; do
    [ "$SECONDS" -lt "$deadline" ] || fail "the dialog traced no showing"
    sleep 0.1
  done
}

close_dialog() {
  local closed
  closed=$(grep -cF "remote view: closed" "$(orv_trace_path)" || true)
  winauto press --button Close --caption "$dialog" --timeout 20000 >/dev/null || fail "could not press Close"
  winauto gone --caption "$dialog" --timeout 20000 >/dev/null || fail "the dialog did not close"
  [ "$(grep -cF "remote view: closed" "$(orv_trace_path)")" -gt "$closed" ] || fail "no close traced"
}

wine_setup
relay_start
shots=${ORV_BUILD_DIR:-$WINE_WORK}/screenshots
mkdir -p "$shots"

peer_start --create "$session_number" --name Master --view \
  --step "wait-members 1 120" --step "assign-show newest" \
  --step "wait-file $WINE_WORK/state.go 180" --step "view-state scroll 256 192 768 576" \
  --step "wait-file $WINE_WORK/master.go 180" --step "command 11 newest" \
  --step "wait-file $WINE_WORK/zoom.go 180" --step "view-state zoom hires" \
  --step "wait-quit 300"
orv_install_for_relay
wine_start "$ORV_EXE" "/sid:$session_number" "/server:$RELAY_ADDR" /username:tester
session=$WINE_PID

peer_wait "ack assign-show" 120 || fail "the client did not take the showing role"
share_desktop_agree
peer_wait "screen-update" 60 || fail "no screen update reached the peer"
touch "$WINE_WORK/state.go"
peer_wait "sent view-state scroll" 30 || fail "the peer sent no view state"

# Not the master: the legend and frame are there, the buttons are not usable.
open_dialog
trace_wait "remote view: shown, buttons disabled (not master)" 20 || fail "the buttons are not disabled for a non-master"
trace_wait "remote view: legend Master frame" 20 || fail "no legend line with a frame for the viewer"
legend=$(last_legend)
echo "legend: $legend"
# 256,192-768,576 of a 1024 x 768 screen: the middle quarter of the preview.
read -r pw ph < <(winauto rect --caption "$dialog" --control 1001 | sed -n 's/^rect [-0-9]* [-0-9]* \([0-9]*\) \([0-9]*\)$/\1 \2/p')
[ -n "${pw:-}" ] || fail "no preview control 1001"
expected="Master frame $(((pw + 2) / 4)),$(((ph + 2) / 4)),$(((3 * pw + 2) / 4)),$(((3 * ph + 2) / 4))"
[ "$legend" = "$expected" ] || fail "legend '$legend', expected '$expected' for a ${pw}x$ph preview"
close_dialog

touch "$WINE_WORK/master.go"
peer_wait "ack command 11" 60 || fail "the client did not acknowledge becoming master"
trace_wait "session: this participant is now the master" 20 || fail "the client did not become master"

open_dialog
shown=$(grep -F "remote view: shown" "$(orv_trace_path)" | tail -n 1 | tr -d '\r')
[[ $shown == *"remote view: shown" ]] || fail "the master's dialog still disables its buttons: $shown"
sleep 1.5 # a tick of the dialog's timer after the picture settled
screenshot_window "$dialog" "$WINE_WORK/dialog-screen.png"
read -r x y w h < <(winauto rect --caption "$dialog" | sed -n 's/^rect //p')
convert "$WINE_WORK/dialog-screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$shots/remote_view.png"

winauto press --button "Force zoom mode" --caption "$dialog" --timeout 20000 >/dev/null || fail "could not press Force zoom mode"
peer_wait "force-view 1" 30 || fail "the peer received no ForceViewMode 1"
winauto press --button "Force scroll mode" --caption "$dialog" --timeout 20000 >/dev/null ||
  fail "the force button does not say Force scroll mode"
peer_wait "force-view 0" 30 || fail "the peer received no ForceViewMode 0"
echo "the force button sent ForceViewMode 1 and 0"

touch "$WINE_WORK/zoom.go"
peer_wait "sent view-state zoom hires" 30 || fail "the peer sent no zoomed view state"
deadline=$((SECONDS + 20))
until [ "$(last_legend)" = "Master ZOOM HIRES" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "legend '$(last_legend)', expected 'Master ZOOM HIRES'"
  sleep 0.2
done
echo "a zoomed viewer is named ZOOM HIRES without a frame"

opens_before=$(grep -c "^screen-open " "$PEER_LOG" || true)
winauto press --control 1003 --caption "$dialog" --timeout 20000 >/dev/null || fail "could not press the depth button"
sleep 1
winauto keys --caption "$dialog" --keys "down,enter" --timeout 20000 >/dev/null || fail "could not choose 16 colours"
trace_wait "remote view: depth 4 chosen" 20 || fail "the menu's 16 Colors was not chosen"
deadline=$((SECONDS + 30))
until [ "$(grep -c "^screen-open .* 4$" "$PEER_LOG" || true)" -ge 1 ] &&
  [ "$(grep -c "^screen-open " "$PEER_LOG")" -gt "$opens_before" ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the peer received no 16-colour ScreenInfo"
  sleep 0.2
done
deadline=$((SECONDS + 10))
until winauto read --caption "$dialog" --control 1003 | grep -qF "16 Colors"; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the depth button does not say 16 Colors"
  sleep 0.2
done
echo "the depth menu set 16 colours for the viewer"
close_dialog

# The client holds the master right now, so it ends the session: the bar's
# Exit in a session of two asks nothing and tells the peer to quit.
client_ends_session "$session" --control 1009 --caption "Orvalo 2.34"
echo "PASS"
