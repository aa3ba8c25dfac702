#!/usr/bin/env bash
# orv_k.exe shows its screen and reports its pointer; orv-peer views and
# prints every cursor message. On orv_k's display an input fixture window
# offers an edit box (the system's text beam) and a zone under a custom
# colour pointer. The pointer moved (winauto point) on the desktop and over
# the edit box arrives as a position relative to the virtual screen (the
# time it took is printed, not judged), and no message fails the viewer's
# checks. The shapes are proven in-process (see below).
#   orv_k_cursor_test.sh INPUT_FIXTURE.exe
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
fixture_exe=${1:?usage: orv_k_cursor_test.sh INPUT_FIXTURE.exe}
session_number=23481
fixture_caption="Orvalo input fixture"

peer_lines() { wc -l <"$PEER_LOG"; }
# Puts the pointer at X Y and waits until the viewer is told it is there.
# The pointer is put there again every second: under load, Wine may take a
# late motion event of the X server's for the pointer's position.
point_reported() {  # X Y SECONDS
  local from deadline=$((SECONDS + $3)) tick=0
  from=$(peer_lines)
  while :; do
    [ $((tick % 20)) != 0 ] || winauto point "$1" "$2" >/dev/null
    tail -n +"$((from + 1))" "$PEER_LOG" | grep -qF -- "cursor position $1 $2" && return 0
    [ "$SECONDS" -lt "$deadline" ] || { echo "--- peer ---" >&2; cat "$PEER_LOG" >&2; return 1; }
    tick=$((tick + 1))
    sleep 0.05
  done
}

wine_setup
relay_start
shots=$WINE_WORK/shots
mkdir -p "$shots"
fixture_log=$WINEPREFIX/drive_c/fixture/input.log
fixture_win=$(wine_install "$fixture_exe")
wine_start "$fixture_win" >"$WINE_WORK/fixture.out" 2>&1
for _ in $(seq 1 600); do grep -q "^shown" "$fixture_log" 2>/dev/null && break; sleep 0.1; done
grep -q "^shown" "$fixture_log" || fail "the fixture window did not show"

peer_start --create "$session_number" --name Master --view --step "cursor-shapes $shots" \
  --step "wait-members 1 120" --step "assign-show newest" --step "wait-file $WINE_WORK/seen 300" \
  --step "quit-all" --step "wait-left 60"
orv_install_for_relay
wine_start "$ORV_EXE" "/sid:$session_number" "/server:$RELAY_ADDR" /username:shower
session=$WINE_PID

peer_wait "ack assign-show" 120 || fail "the client did not take the showing role"
share_desktop_agree
peer_wait "cursor position " 60 || fail "no pointer position reached the viewer"

# The desktop below the fixture: a position, relative to the screen's corner.
start_ms=$(date +%s%3N)
point_reported 700 600 30 || fail "the moved pointer did not reach the viewer"
echo "the pointer's position reached the viewer after $(($(date +%s%3N) - start_ms)) ms"

# Over the fixture's edit box: the position follows again. (The edit box's
# text beam and the zone's own pointer belong to another process, and Wine
# keeps a cursor's bitmaps, and its own copies of the standard cursors, per
# process: there the reporter can neither read nor match them, and sends no
# shape. wine.cursor_source proves the shapes in the process that owns
# them.)
read -r el et er eb < <(tr -d '\r' <"$fixture_log" | sed -n 's/^edit \([-0-9]*\) \([-0-9]*\) \([-0-9]*\) \([-0-9]*\)$/\1 \2 \3 \4/p') || fail "the fixture did not say where its edit box is"
point_reported $(((el + er) / 2)) $(((et + eb) / 2)) 30 || fail "the pointer over the edit box did not reach the viewer"
echo "the pointer over the edit box reached the viewer"
if grep -q "^cursor dropped" "$PEER_LOG"; then fail "the viewer dropped a cursor message"; fi

touch "$WINEPREFIX/drive_c/fixture/quit"
master_quits "$session"
echo "PASS"
