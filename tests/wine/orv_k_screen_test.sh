#!/usr/bin/env bash
# orv_k.exe shows its screen and orv-peer views it, end to end: a fixture
# window with colour bars, text and a box that moves on request sits on
# orv_k's Xvfb display; the master (orv-peer --view) creates the session,
# assigns show and writes what it sees as PNG. Each picture must equal the
# Xvfb screenshot converted by the same depth rules (orv-peer's
# convert-screenshot step, which uses the palette of the received
# ScreenInfo), compared by ImageMagick:
#   - the first image, after a refresh (command 9: a new ScreenInfo and the
#     whole screen again), at the 256 colours of a client that is not master;
#   - the fixture's area after the box moved (the change must reach the viewer
#     within a generous bound; the time is printed);
#   - the whole screen after each depth command (12, 14, 10, 13), whose new
#     ScreenInfo depth the peer prints.
# The screenshot is taken first, from a screen that has stopped changing; the
# peer then asks for the picture to compare, so both show the same moment.
#   orv_k_screen_test.sh FIXTURE.exe
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
fixture_exe=${1:?usage: orv_k_screen_test.sh FIXTURE.exe}
change_bound_s=5
screen_size=1024x768
fixture_area=640x480+0+0

# The display as a PPM of 8 bits per channel, the form convert-screenshot reads.
screenshot_ppm() {  # OUT.ppm
  import -display "$DISPLAY" -window root -depth 8 "$1"
}

# Screenshots equal twice, half a second apart: the screen has settled.
settled_screenshot() {  # OUT.ppm
  local previous=$WINE_WORK/previous.ppm
  screenshot_ppm "$previous"
  for _ in $(seq 1 40); do
    sleep 0.5
    screenshot_ppm "$1"
    cmp -s "$previous" "$1" && return 0
    mv "$1" "$previous"
  done
  fail "the screen did not settle"
}

# Pixels that differ between two images, optionally within one area.
differing_pixels() {  # A B [AREA]
  local a=$1 b=$2
  if [ -n "${3:-}" ]; then
    convert "$1" -crop "$3" +repage "$1.area.png" && a=$1.area.png
    convert "$2" -crop "$3" +repage "$2.area.png" && b=$2.area.png
  fi
  compare -metric AE "$a" "$b" null: 2>&1 || true
}

# One comparison: screenshot, signal, the peer's picture and its conversion.
check_round() {  # NAME WHAT [AREA]
  local name=$1 what=$2 area=${3:-} diff
  settled_screenshot "$shots/$name-shot.ppm"
  touch "$shots/$name.go"
  peer_wait "converted $shots/$name-expected.png" 120 || fail "$what: no picture from the peer"
  diff=$(differing_pixels "$shots/$name-view.png" "$shots/$name-expected.png" "$area")
  [ "$diff" = 0 ] || fail "$what: $diff pixels differ (kept in $shots if ORV_KEEP_WINE_WORK=1)"
  echo "$what: the viewer's picture equals the screen"
}

# The peer's side of check_round NAME, one argument per line: wait for the
# signal, send COMMAND (and wait for the image it brings), wait until nothing
# more comes, then the picture and the converted screenshot.
round_steps() {  # NAME [COMMAND]
  local name=$1
  printf '%s\n' --step "wait-file $shots/$name.go 180"
  [ -z "${2:-}" ] || printf '%s\n' --step "send-command $2 newest" --step "wait-screen 60"
  printf '%s\n' --step "wait-still 700 60" --step "snapshot $shots/$name-view.png" \
    --step "convert-screenshot $shots/$name-shot.ppm $shots/$name-expected.png"
}

wine_setup
relay_start
shots=$WINE_WORK/shots
mkdir -p "$shots"
fixture_dir=$WINEPREFIX/drive_c/fixture
mkdir -p "$fixture_dir"
fixture_win=$(wine_install "$fixture_exe")
wine_start "$fixture_win" >"$WINE_WORK/fixture.log" 2>&1
for _ in $(seq 1 600); do grep -q "^shown" "$WINE_WORK/fixture.log" && break; sleep 0.1; done
grep -q "^shown" "$WINE_WORK/fixture.log" || fail "the fixture window did not show"

steps=(--step "wait-members 1 120" --step "assign-show newest" --step "wait-screen 120")
mapfile -t more < <(round_steps first 9; round_steps moved)
steps+=("${more[@]}")
for command in 12 14 10 13; do
  mapfile -t more < <(round_steps "depth-$command" "$command")
  steps+=("${more[@]}")
done
steps+=(--step "quit-all" --step "wait-left 60")
peer_start --create 23456 --name Master --view "${steps[@]}"
orv_install_for_relay
wine_start "$ORV_EXE" /sid:23456 "/server:$RELAY_ADDR" /username:tester
session=$WINE_PID

peer_wait "ack assign-show" 120 || fail "the client did not take the showing role"
share_desktop_agree
peer_wait "screen-ready" 120 || fail "no complete image reached the viewer"
grep -q "screen-open [0-9]* $screen_size 8$" "$PEER_LOG" || fail "the first ScreenInfo is not $screen_size at 256 colours"

check_round first "after a refresh"
[ "$(grep -c "^screen-open " "$PEER_LOG")" -ge 2 ] || fail "command 9 brought no new ScreenInfo"

updates_before=$(grep -c "^screen-update " "$PEER_LOG" || true)
start_ms=$(date +%s%3N)
touch "$fixture_dir/move-1"
until [ "$(grep -c "^screen-update " "$PEER_LOG" || true)" -gt "$updates_before" ]; do
  [ $(($(date +%s%3N) - start_ms)) -lt $((change_bound_s * 1000)) ] || fail "the moved box did not reach the viewer"
  sleep 0.02
done
echo "the change reached the viewer after $(($(date +%s%3N) - start_ms)) ms"
grep -q "^moved 1" "$WINE_WORK/fixture.log" || fail "the fixture did not say it moved"
check_round moved "after the box moved" "$fixture_area"

expected_depth() { case $1 in 12) echo 4 ;; 14) echo 16 ;; 10) echo 8 ;; 13) echo 8 ;; esac; }
for command in 12 14 10 13; do
  depth=$(expected_depth "$command")
  opened=$(grep -c "^screen-open .* $screen_size $depth$" "$PEER_LOG" || true)
  check_round "depth-$command" "command $command (depth $depth)"
  [ "$(grep -c "^screen-open .* $screen_size $depth$" "$PEER_LOG")" -gt "$opened" ] ||
    fail "command $command brought no ScreenInfo of depth $depth"
done

master_quits "$session"
echo "PASS"
