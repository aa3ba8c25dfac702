#!/usr/bin/env bash
# The file board page of the collaboration window, with orv_k.exe viewing,
# orv-peer as the session's master and a second orv-peer ("Sharer") as the
# third participant:
#   - Sharer puts a file on the board; the relay's board event makes the
#     page list it and the chat announce it;
#   - the page's Download saves it through the system's save dialog; the
#     copy equals the original byte for byte, and the question whether to
#     open it is answered No;
#   - the master's rights record grants the client the upload right, which
#     enables Upload; the page's Upload puts a file chosen in the open dialog
#     on the board, and Sharer downloads an equal copy.
# A screenshot of the page goes to $ORV_BUILD_DIR/screenshots.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
session_number=23482
caption=Collaboration
box_caption="Orvalo 2.34"
sharer_pid=

stop_sharer() { [ -z "$sharer_pid" ] || kill "$sharer_pid" 2>/dev/null || true; }
trap 'stop_sharer' EXIT

window_shot() {  # OUT.png
  local x y w h
  read -r x y w h < <(winauto rect --caption "$caption" --timeout 10000 | sed -n 's/^rect //p')
  wine_screenshot "$WINE_WORK/screen.png"
  convert "$WINE_WORK/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$1"
}

hash_of() { sha256sum "$1" | cut -d' ' -f1; }

# A path typed into the system's file dialog and taken with Enter. The name
# field is edt1 (1152) or, in the other layout, the combo box cmb13 (1148).
file_dialog() {  # CAPTION WINDOWS-PATH
  winauto wait --caption "$1" --timeout 20000 >/dev/null || fail "no '$1' dialog"
  local field
  for field in 1152 1148; do
    if winauto type --caption "$1" --control "$field" --text "$2" --timeout 2000 >/dev/null 2>&1; then
      winauto keys --caption "$1" --control "$field" --keys enter >/dev/null || fail "could not take '$2' in '$1'"
      winauto gone --caption "$1" --timeout 20000 >/dev/null || fail "the '$1' dialog stayed"
      return 0
    fi
  done
  winauto list >&2
  fail "no file name field in '$1'"
}

wine_setup
board=$WINEPREFIX/drive_c/board
mkdir -p "$board"
head -c 20000 /dev/urandom >"$WINE_WORK/frompeer.bin"
head -c 30000 /dev/urandom >"$board/fromclient.bin"

relay_start --max-without-password 3
# The client joins second and is participant 2; the master grants it the
# upload right once its view is up.
peer_start --create "$session_number" --name Master \
  --step "wait-members 1 120" --step "assign-view newest" --step "wait-members 2 120" \
  --step "wait-file $WINE_WORK/rights.go 120" --step "rights 2 0 0 -1 -1" --step "wait-file $WINE_WORK/end.go 300" --step "quit-all" --step "wait-left 60"
orv_install_for_relay
wine_start "$ORV_EXE" "/sid:$session_number" "/server:$RELAY_ADDR" /username:viewer
session=$WINE_PID
peer_wait "ack assign-view" 120 || fail "the client did not take the viewing role"
trace_wait "collaboration: window made" 60 || fail "no collaboration window"
# The viewing loop writes the own rights from the settings as it starts;
# the master's record comes after that.
trace_wait "view: window up" 60 || fail "no view window"
touch "$WINE_WORK/rights.go"

sharer_log=$WINE_WORK/sharer.log
"$ORV_NATIVE_DIR/orv-peer" --relay "$RELAY_ADDR" --port "$RELAY_DIRECT_PORT" --join "$session_number" --name Sharer \
  --step "wait-members 2 120" --step "board-upload $WINE_WORK/frompeer.bin" \
  --step "wait-board fromclient.bin 240" --step "board-download fromclient.bin $WINE_WORK/fromclient_copy.bin" \
  >"$sharer_log" 2>&1 &
sharer_pid=$!

trace_wait "collaboration: file board lists 1 files" 120 || fail "the page did not list the peer's file"
trace_wait "own rights: master no, change direction no, chat yes, upload yes" 60 || fail "no upload right"
winauto wait --caption "$caption" --timeout 20000 >/dev/null || fail "the board's news did not bring the window up"
trace_wait "collaboration: new files on the board told in the chat" 30 || fail "the chat did not tell of the new file"
trace_wait "collaboration: tabs Chat | File Board" 30 || fail "no File Board tab"

read -r wx wy _ _ < <(winauto rect --caption "$caption" | sed -n 's/^rect //p')
read -r tx ty _ _ < <(winauto rect --caption "$caption" --control 1000 | sed -n 's/^rect //p')
winauto click --caption "$caption" --at "$((tx - wx + 70)),$((ty - wy + 10))" >/dev/null || fail "could not click the tab"
trace_wait "collaboration: page 1 shown" 20 || fail "the File Board tab did not show the page"

# The list fills the page, which sits 5, 25 inside the tab control; its
# first row is at its top left.
winauto click --caption "$caption" --at "$((tx - wx + 5 + 30)),$((ty - wy + 25 + 8))" >/dev/null ||
  fail "could not select the file"
winauto press --button Download --caption "$caption" --timeout 20000 >/dev/null || fail "could not press Download"
file_dialog "Save As" 'C:\board\copy.bin'
winauto press --button No --caption "$box_caption" --timeout 60000 >/dev/null || fail "no question after the download"
[ "$(hash_of "$board/copy.bin")" = "$(hash_of "$WINE_WORK/frompeer.bin")" ] || fail "the downloaded copy differs"
echo "download: the copy of frompeer.bin is equal"

winauto press --button Upload --caption "$caption" --timeout 20000 >/dev/null || fail "could not press Upload"
file_dialog "Open" 'C:\board\fromclient.bin'
trace_wait "file board: upload done" 60 || fail "the upload did not finish"
deadline=$((SECONDS + 60))
until grep -qF "board-downloaded fromclient.bin" "$sharer_log"; do
  [ "$SECONDS" -lt "$deadline" ] || { cat "$sharer_log" >&2; fail "Sharer did not download the client's file"; }
  sleep 0.2
done
[ "$(hash_of "$WINE_WORK/fromclient_copy.bin")" = "$(hash_of "$board/fromclient.bin")" ] ||
  fail "Sharer's copy of the client's file differs"
echo "upload: Sharer's copy of fromclient.bin is equal"
# Sharer leaves after its steps.
wait "$sharer_pid" || fail "Sharer ended with $?"
sharer_pid=

trace_wait "collaboration: file board lists 2 files" 30 || fail "the page did not list both files"
# The chat told of the second file and came to the front; back to the board.
trace_wait "collaboration: new files on the board told in the chat" 30 || fail "no news of the second file"
sleep 0.5
winauto click --caption "$caption" --at "$((tx - wx + 70)),$((ty - wy + 10))" >/dev/null || fail "could not click the tab"
deadline=$((SECONDS + 20))
until [ "$(grep -c "collaboration: page 1 shown" "$(orv_trace_path)")" -ge 2 ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the File Board tab did not show the page again"
  sleep 0.1
done
sleep 0.5
mkdir -p "$build/screenshots"
window_shot "$build/screenshots/collaboration_file_board.png"

master_quits "$session" end.go
echo "PASS"
