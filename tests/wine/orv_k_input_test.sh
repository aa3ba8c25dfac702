#!/usr/bin/env bash
# orv_k.exe shows its screen and orv-peer controls it, end to end: the input
# fixture (an edit box and a button that log what they get) sits on orv_k's
# display; the master (orv-peer --view) creates the session, assigns show and
# sends input to the screen it views.
#   control  the master clicks the button, clicks into the edit box and types
#            "hello": the fixture logs both; Num Lock pressed once toggles
#            once; F11, by its key or by its scan code, never reaches the
#            fixture; a second participant holds Shift down and is killed: the
#            host releases Shift. Then the master's special actions: Alt+Tab,
#            the task manager by its full path, and Ctrl+Alt+Del, whose logon
#            desktop Wine cannot open (the host says so and posts nothing;
#            the unit tests drive that seam).
#   locked   a copy branded c_startcontrol=0 starts with control locked: the
#            same clicks and keys inject nothing; the master's pointer move
#            shows its name tag (screenshot name_tag.png).
#   orv_k_input_test.sh FIXTURE.exe control|locked
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
fixture_exe=${1:?usage: orv_k_input_test.sh FIXTURE.exe control|locked}
mode=${2:?usage: orv_k_input_test.sh FIXTURE.exe control|locked}
session_number=23471
HOLDER_PID=

wine_test_cleanup() {
  if [ -n "$HOLDER_PID" ]; then
    kill "$HOLDER_PID" 2>/dev/null || true
    wait "$HOLDER_PID" 2>/dev/null || true
  fi
  update_hosts_release
  session_stop
}

fixture_log() { echo "$WINEPREFIX/drive_c/fixture/input.log"; }
fixture_has() { grep -qF -- "$1" "$(fixture_log)" 2>/dev/null; }
fixture_wait() {  # TEXT SECONDS
  local deadline=$((SECONDS + $2))
  until fixture_has "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}
# The centre of a control the fixture reported: "NAME L T R B".
centre_of() {  # NAME
  local left top right bottom
  read -r left top right bottom < <(sed -n "s/^$1 \([-0-9]*\) \([-0-9]*\) \([-0-9]*\) \([-0-9]*\).*/\1 \2 \3 \4/p" \
    "$(fixture_log)" | head -n 1)
  echo "$(((left + right) / 2)) $(((top + bottom) / 2))"
}

# orv_install_for_relay with more settings for the branded copy.
orv_install_branded() {  # SETTING_LINE...
  local copy=$WINE_WORK/orv_k_input.exe
  {
    printf 'servername1=%s\r\n' "$RELAY_ADDR"
    printf '%s\r\n' "$@"
  } >"$WINE_WORK/input_settings.txt"
  "${ORV_BRAND:-$ORV_NATIVE_DIR/orv-brand}" brand "$build/orv_k.exe" "$copy" \
    --settings "$WINE_WORK/input_settings.txt" >/dev/null || fail "orv-brand could not brand a copy"
  ORV_EXE=$(wine_install "$copy" 'C:\orv')
  export ORVALO_TRACE='C:\orv\trace.log'
}

wine_setup
relay_start --max-without-password 4
fixture_win=$(wine_install "$fixture_exe")
wine_start "$fixture_win" 'C:\fixture' >"$WINE_WORK/fixture.out" 2>&1
fixture_wait shown 60 || fail "the input fixture did not show"
read -r button_x button_y < <(centre_of button)
read -r edit_x edit_y < <(centre_of edit)
echo "button at $button_x,$button_y, edit box at $edit_x,$edit_y"

go=$WINE_WORK/go-input
steps=(--step "wait-members 1 120" --step "assign-show newest" --step "wait-screen 120"
  --step "wait-file $go 180"
  --step "input-click left $button_x $button_y" --step "sleep 300"
  --step "input-click left $edit_x $edit_y" --step "sleep 300"
  --step "input-type hello" --step "sleep 300"
  --step "input-key down 144 69 ext" --step "input-key up 144 69 ext"
  --step "input-key down 122 87" --step "input-key up 122 87"
  --step "input-key down 65 87" --step "input-key up 65 87"
  --step "input-move 300 200" --step "sleep 300" --step "input-move 305 210")
[ "$mode" = locked ] || steps+=(--step "wait-file $WINE_WORK/go-special 180" --step "special alttab"
  --step "special taskman" --step "special ctrlaltdel")
steps+=(--step "wait-file $WINE_WORK/seen 180" --step "quit-all" --step "wait-left 60")
peer_start --create "$session_number" --name Master --view "${steps[@]}"
if [ "$mode" = locked ]; then
  orv_install_branded "c_startcontrol=0"
else
  orv_install_for_relay
fi
wine_start "$ORV_EXE" "/sid:$session_number" "/server:$RELAY_ADDR" /username:tester
session=$WINE_PID

peer_wait "ack assign-show" 120 || fail "the client did not take the showing role"
share_desktop_agree
peer_wait "screen-ready" 120 || fail "no complete image reached the master"
numlock_before=$(grep -c "^numlock" "$(fixture_log)")
touch "$go"
peer_wait "sent input-move 305 210" 60 || fail "the master did not send its input"

if [ "$mode" = control ]; then
  fixture_wait "click button" 30 || fail "the click on the button did not reach the fixture"
  fixture_wait "text hello" 30 || fail "the typed text did not reach the edit box"
  echo "the fixture got the click and the text 'hello'"
  sleep 2
  toggles=$(($(grep -c "^numlock" "$(fixture_log)") - numlock_before))
  [ "$toggles" = 1 ] || fail "Num Lock changed $toggles times, not once"
  echo "Num Lock toggled once"
  ! grep -q "vk=0x7a\|scan=0x57" "$(fixture_log)" || fail "F11 reached the fixture"
  [ "$(grep -c "lock key" "$(orv_trace_path)")" -ge 4 ] || fail "the host did not refuse F11 (key and scan code)"
  echo "F11 never reached the fixture"

  # A second participant holds Shift down and dies without letting it go.
  "$ORV_NATIVE_DIR/orv-peer" --relay "$RELAY_ADDR" --port "$RELAY_DIRECT_PORT" --join "$session_number" \
    --name Holder --view --step "wait-screen 120" --step "input-key down 16 42" --step "sleep 600000" \
    >"$WINE_WORK/holder.log" 2>&1 &
  HOLDER_PID=$!
  fixture_wait "held shift" 120 || fail "the second participant's Shift did not reach the fixture"
  kill -9 "$HOLDER_PID"
  wait "$HOLDER_PID" 2>/dev/null || true
  HOLDER_PID=
  killed_at=$SECONDS
  # The relay reports a participant that vanished once its keep-alives
  # lapse, about a minute later.
  fixture_wait "released shift" 150 || fail "Shift stayed down after its sender was killed"
  echo "Shift went up on the host $((SECONDS - killed_at)) s after the participant that held it was killed"

  touch "$WINE_WORK/go-special"
  peer_wait "sent special ctrlaltdel" 60 || fail "the master did not send its special actions"
  for _ in $(seq 1 100); do trace_has "Ctrl+Alt+Del" && break; sleep 0.1; done
  trace_has "special action: Alt+Tab" || fail "Alt+Tab was not pressed"
  trace_has 'special action: task manager started from C:\windows\system32\taskmgr.exe' ||
    fail "the task manager was not started by its full path"
  trace_has "special action: the logon desktop cannot be opened" || fail "Ctrl+Alt+Del did not take the hot-key path"
  echo "the controller's Alt+Tab, task manager and Ctrl+Alt+Del were carried out"
else
  for _ in $(seq 1 50); do trace_has ": no control" && break; sleep 0.1; done
  trace_has ": no control" || fail "the host did not refuse the input of a participant without control"
  mkdir -p "$build/screenshots"
  wine_screenshot "$build/screenshots/name_tag.png"
  sleep 2
  ! fixture_has "click button" || fail "a click without control reached the fixture"
  ! fixture_has "text " || fail "keys without control reached the fixture"
  echo "nothing of a participant without control reached the fixture"
fi

master_quits "$session"
echo "PASS"
