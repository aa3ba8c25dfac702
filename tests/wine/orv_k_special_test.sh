#!/usr/bin/env bash
# A broadcast special action starts nothing on a viewer: in a session of
# three, the master (orv-peer) shows, orv_k.exe views it, and a second peer
# sends the task manager, Alt+Tab and hide-desktop actions to everyone.
# orv_k.exe, which does not show, refuses each one and starts nothing.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
session_number=23473
OTHER_PID=

wine_test_cleanup() {
  if [ -n "$OTHER_PID" ]; then
    kill "$OTHER_PID" 2>/dev/null || true
    wait "$OTHER_PID" 2>/dev/null || true
  fi
  session_stop
}

trace_count() { grep -F -- "$1" "$(orv_trace_path)" 2>/dev/null | wc -l; }

wine_setup
relay_start --max-without-password 4
peer_start --create "$session_number" --name Master \
  --step "wait-members 1 120" --step "assign-view newest" --step "show 320 200 16" \
  --step "sleep 2000" --step "screen-change 1" --step "wait-members 2 120" --step "wait-file $WINE_WORK/end.go 180" --step "quit-all" --step "wait-left 60"
orv_install_for_relay
wine_start "$ORV_EXE" "/sid:$session_number" "/server:$RELAY_ADDR" /username:viewer
session=$WINE_PID
# A first ScreenInfo that reaches the client before its viewing loop runs is
# not kept; the change after it makes the viewer ask for the screen again.
for _ in $(seq 1 600); do trace_has "view: screen " && break; sleep 0.1; done
trace_has "view: screen " || fail "orv_k.exe did not start viewing"

"$ORV_NATIVE_DIR/orv-peer" --relay "$RELAY_ADDR" --port "$RELAY_DIRECT_PORT" --join "$session_number" \
  --name Other --step "sleep 3000" --step "special taskman all" --step "special alttab all" --step "special hidedesktop all" \
  --step "wait-file $WINE_WORK/other.go 180" >"$WINE_WORK/other.log" 2>&1 &
OTHER_PID=$!
for _ in $(seq 1 300); do [ "$(trace_count ": not showing")" -ge 3 ] && break; sleep 0.1; done
[ "$(trace_count ": not showing")" = 3 ] || fail "orv_k.exe did not refuse the three broadcast actions"
! trace_has "special action: " || fail "a broadcast special action was carried out on a viewer"
echo "three broadcast special actions, each refused by the viewing orv_k.exe"

touch "$WINE_WORK/other.go"
wait "$OTHER_PID" || fail "the second peer did not leave: $(cat "$WINE_WORK/other.log")"
OTHER_PID=
master_quits "$session" end.go
echo "PASS"
