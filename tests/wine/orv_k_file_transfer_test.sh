#!/usr/bin/env bash
# File transfer between orv_k.exe and orv-peer, through the two-pane window:
#   (a) orv_k.exe views; the master (orv-peer) serves a folder that stands
#       for its drives. The tools menu opens the window, which lists both
#       sides; the user walks both lists by keyboard (type-ahead and Enter),
#       chooses every row of the peer's folder (Ctrl+A) and presses
#       "<< Copy": files of 0, 1, 100,000, 100,001 and 300,000 bytes and a
#       nested folder arrive byte for byte in the chosen Wine folder. The
#       same copy again asks the overwrite question ("Yes, all" once); the
#       new-folder dialog refuses an apostrophe, then makes folders on both
#       sides.
#   (c) files dragged from another window (a real drag) and dropped on the
#       viewer arrive on the peer's desktop.
#   (b) orv_k.exe shows; a participant asks to browse its drives: the
#       access question answered No refuses it and nothing is written; a
#       second participant, let in with Yes, downloads from orv_k.exe byte
#       for byte, while a small progress window shows on its side.
# Screenshots: the window with both lists filled, the overwrite question,
# the new-folder dialog, the access question.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
caption="File Transfer"
fixture=${1:?give the drop source fixture}

# FOLDER: the test files, one nested folder deep.
make_files() {
  mkdir -p "$1/nested"
  : >"$1/empty.bin"
  head -c 1 /dev/urandom >"$1/one.bin"
  head -c 100000 /dev/urandom >"$1/a100000.bin"
  head -c 100001 /dev/urandom >"$1/b100001.bin"
  head -c 300000 /dev/urandom >"$1/nested/c300000.bin"
}

# Both folders hold the same files with the same bytes.
same_files() {  # FROM TO WHAT
  local sums_from sums_to
  sums_from=$(cd "$1" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
  sums_to=$(cd "$2" && find . -type f -print0 | sort -z | xargs -0 sha256sum)
  [ "$sums_from" = "$sums_to" ] || { echo "$sums_from" >&2; echo "--" >&2; echo "$sums_to" >&2; fail "$3 differ"; }
  echo "$3: $(echo "$sums_to" | wc -l) files byte for byte"
}

# Types into a list of the window: a click on it, then the keys. A second
# apart, so that the list's type-ahead starts a new search.
list_keys() {  # CONTROL KEYS
  sleep 1
  winauto keys --caption "$caption" --control "$1" --keys "$2" --timeout 20000 >/dev/null ||
    fail "could not type $2 into list $1"
}

screenshot_transfer_window() {  # NAME [CAPTION]
  local rect x y w h
  rect=$(winauto rect --caption "${2:-$caption}" --timeout 10000 | sed -n 's/^rect //p') || fail "no window to photograph"
  read -r x y w h <<<"$rect"
  sleep 1
  wine_screenshot "$WINE_WORK/screen.png"
  mkdir -p "$build/screenshots"
  convert "$WINE_WORK/screen.png" -crop "${w}x${h}+${x}+${y}" +repage "$build/screenshots/$1.png"
}

wine_setup
relay_start
export ORV_EXTRA_SETTINGS=$'c_filetransfer=1\r\nc_ftranwarning=1\r\n'
orv_install_for_relay

# ---- (a) viewing: download from the peer
root=$WINE_WORK/peer_root
make_files "$root/C/src"
mkdir -p "$root/C/Users/Master/Desktop" "$WINEPREFIX/drive_c/xfer"
peer_start --create 23481 --name Master --files "$root" \
  --step "wait-members 1 120" --step "permission yes" --step "assign-view newest" --step "show 640 480 8" \
  --step "wait-file $WINE_WORK/end_a.go 300" --step "quit-all" --step "wait-left 60"
wine_start "$ORV_EXE" "/sid:23481" "/server:$RELAY_ADDR" /username:viewer
session=$WINE_PID
peer_wait "ack assign-view" 120 || fail "the client did not take the viewing role"
trace_wait "file transfer: window made" 60 || fail "the file transfer window was not made"
trace_wait "view: panel rests at " 60 || fail "the toolbar panel did not slide out"
winauto press --button "$(printf '\xc3\xa0')" --caption-part "Orvalo" --timeout 20000 >/dev/null || fail "could not pin"
deadline=$((SECONDS + 30))
until grep -F "view: panel rests at " "$(orv_trace_path)" | tail -n 1 | grep -q "rests at 0,"; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the pinned panel did not slide into view"
  sleep 0.1
done
winauto press --button "Tools" --caption-part "Orvalo" --timeout 20000 >/dev/null || fail "could not press Tools"
trace_wait "view: tools menu open" 30 || fail "the tools menu did not open"
sleep 0.5
winauto keys --caption-part "Orvalo" --keys "down,enter" --timeout 20000 >/dev/null || fail "could not choose file transfer"
trace_wait "file transfer: window shown" 30 || fail "the tools menu did not open the file transfer window"
trace_wait_re "file transfer: remote list , [0-9]+ rows" 60 || fail "the peer's top level was not listed"
echo "the window lists the peer's top level"

list_keys 1007 "c,enter"
trace_wait "file transfer: remote list C:\\, " 30 || fail "the peer's C:\\ was not entered"
list_keys 1007 "s,enter"
trace_wait "file transfer: remote list C:\\src\\, 6 rows" 30 || fail "the peer's C:\\src\\ was not listed with .. and 5 items"
list_keys 1005 "c,enter"
trace_wait "file transfer: local list C:\\, " 30 || fail "the local C:\\ was not entered"
list_keys 1005 "x,enter"
trace_wait "file transfer: local list C:\\xfer\\, " 30 || fail "the local C:\\xfer\\ was not entered"
list_keys 1007 "ctrl+a"
winauto press --button "<< Copy" --caption "$caption" --timeout 20000 >/dev/null || fail "could not press << Copy"
trace_wait "file transfer: copy from the peer, 5 items" 30 || fail "the copy did not start with 5 items"
trace_wait "file transfer: progress finished" 120 || fail "the download did not finish"
same_files "$root/C/src" "$WINEPREFIX/drive_c/xfer" "the download"
trace_wait_re "file transfer: remote list C:.src., 6 rows" 30 || true
trace_wait_re "file transfer: local list C:.xfer., 6 rows" 30 || fail "the local list was not refilled"
sleep 1
screenshot_transfer_window file_transfer_window

# The same copy again: the overwrite question, answered "Yes, all".
list_keys 1007 "ctrl+a"
winauto press --button "<< Copy" --caption "$caption" --timeout 20000 >/dev/null || fail "could not press << Copy again"
winauto wait --caption "File transfer" --timeout 30000 >/dev/null || fail "no overwrite question"
screenshot_transfer_window file_transfer_overwrite_question "File transfer"
winauto press --button "Yes, all" --caption "File transfer" --timeout 20000 >/dev/null || fail "could not answer Yes, all"
trace_wait_re "file transfer: overwrite C:.xfer.[^ ]+ answered 2" 30 || fail "the answer was not taken"
deadline=$((SECONDS + 60))
until [ "$(grep -cF "file transfer: progress finished" "$(orv_trace_path)")" -ge 2 ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the second download did not finish"
  sleep 0.2
done
[ "$(grep -c "file transfer: overwrite " "$(orv_trace_path)")" = 1 ] || fail "Yes, all did not end the questions"
same_files "$root/C/src" "$WINEPREFIX/drive_c/xfer" "the download over existing files"

# New folders on both sides; a name with an apostrophe is refused first.
winauto press --control 1050 --caption "$caption" --timeout 20000 >/dev/null || fail "could not press New folder"
winauto wait --caption "Create a new folder" --timeout 20000 >/dev/null || fail "no new-folder dialog"
screenshot_transfer_window file_transfer_new_folder "Create a new folder"
winauto type --caption "Create a new folder" --control 1101 --text "it's" --timeout 20000 >/dev/null ||
  fail "could not type the folder name"
winauto press --button OK --caption "Create a new folder" --timeout 20000 >/dev/null || fail "could not press OK"
trace_wait "file transfer: folder name refused" 20 || fail "the apostrophe was not refused"
winauto press --button OK --caption "$caption" --timeout 20000 >/dev/null || fail "could not close the refusal"
winauto type --caption "Create a new folder" --control 1101 --text "made" --timeout 20000 >/dev/null ||
  fail "could not type the folder name again"
winauto press --button OK --caption "Create a new folder" --timeout 20000 >/dev/null || fail "could not press OK again"
trace_wait "file transfer: local list C:\\xfer\\, 7 rows" 30 || fail "the local folder did not show the new folder"
[ -d "$WINEPREFIX/drive_c/xfer/made" ] || fail "no local folder made"
winauto press --control 1051 --caption "$caption" --timeout 20000 >/dev/null || fail "could not press remote New folder"
winauto type --caption "Create a new folder" --control 1101 --text "remade" --timeout 20000 >/dev/null ||
  fail "could not type the remote folder name"
winauto press --button OK --caption "Create a new folder" --timeout 20000 >/dev/null || fail "could not press OK remotely"
trace_wait "file transfer: remote list C:\\src\\, 7 rows" 30 || fail "the remote folder did not show the new folder"
[ -d "$root/C/src/remade" ] || fail "no folder made on the peer's side"
rmdir "$WINEPREFIX/drive_c/xfer/made" "$root/C/src/remade"
echo "PASS (a)"

# ---- (c) a drop on the viewer goes to the peer's desktop
dropped=$WINEPREFIX/drive_c/drop
mkdir -p "$dropped"
head -c 150000 /dev/urandom >"$dropped/d150000.bin"
head -c 7 /dev/urandom >"$dropped/d7.bin"
winauto press --control 1015 --caption "$caption" --timeout 20000 >/dev/null || fail "could not hide the window"
winauto hidden --caption "$caption" --timeout 20000 >/dev/null || fail "the window did not hide"
wine_start "$fixture" 840 620 'C:\drop\d150000.bin' 'C:\drop\d7.bin' >"$WINE_WORK/fixture.log"
fixture_pid=$WINE_PID
for _ in $(seq 1 100); do grep -q "window up" "$WINE_WORK/fixture.log" && break; sleep 0.2; done
grep -q "window up" "$WINE_WORK/fixture.log" || fail "the drop source did not come up"
read -r vx vy vw vh < <(winauto rect --caption-part "Orvalo" --timeout 10000 | sed -n 's/^rect //p')
winauto drag 900 680 "$((vx + vw / 2))" "$((vy + vh / 2))" 20 1000 >/dev/null || fail "could not drag"
wine_wait_exit "$fixture_pid" 30 || true
cat "$WINE_WORK/fixture.log"
trace_wait "view: 2 files dropped" 30 || fail "the viewer got no dropped files"
trace_wait "file transfer: dropped files go to C:\\Users\\Master\\Desktop\\" 60 ||
  fail "the dropped files were not sent to the peer's desktop"
deadline=$((SECONDS + 60))
until [ "$(grep -cF "file transfer: progress finished" "$(orv_trace_path)")" -ge 3 ]; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the upload of the dropped files did not finish"
  sleep 0.2
done
same_files "$dropped" "$root/C/Users/Master/Desktop" "the dropped files"
echo "PASS (c)"
master_quits "$session" end_a.go

# ---- (b) showing: the access question
share=$WINEPREFIX/drive_c/share
make_files "$share"
rm -f "$WINE_WORK/seen"
mkdir -p "$WINE_WORK/master_root/C"
peer_start --create 23482 --password trio --name Master --files "$WINE_WORK/master_root" \
  --step "wait-members 1 120" --step "assign-show newest" --step "wait-file $WINE_WORK/ask.go 120" \
  --step "files-peer newest" --step "list - 60" \
  --step "wait-file $WINE_WORK/seen 300" --step "quit-all" --step "wait-left 60"
wine_start "$ORV_EXE" "/sid:23482" "/server:$RELAY_ADDR" /username:shower /pwd:trio
session=$WINE_PID
peer_wait "ack assign-show" 120 || fail "the client did not take the showing role"
share_desktop_agree
trace_wait "file transfer: window made" 60 || fail "the showing side made no file transfer window"
touch "$WINE_WORK/ask.go"
winauto wait --caption "$caption" --timeout 60000 >/dev/null || fail "no access question"
screenshot_transfer_window file_transfer_access_question
winauto press --button "No" --caption "$caption" --timeout 20000 >/dev/null || fail "could not answer No"
peer_wait "listing - error" 60 || fail "the peer's listing was not refused"
grep -F "listing - error" "$PEER_LOG" | head -n 1
trace_has "file transfer: access refused" || fail "the refusal was not traced"
echo "No refuses the peer's listing"

# A second participant, let in with Yes, downloads the share.
helper_root=$WINE_WORK/helper_root
helper_log=$WINE_WORK/helper.log
mkdir -p "$helper_root/C/got"
"$ORV_NATIVE_DIR/orv-peer" --relay "$RELAY_ADDR" --port "$RELAY_DIRECT_PORT" --join 23482 --password trio --name Helper \
  --files "$helper_root" --step "wait-members 2 120" --step "wait-file $WINE_WORK/helper.go 120" \
  --step "files-peer newest" --step "list - 120" \
  --step "download C:\\share\\ C:\\got\\ empty.bin one.bin a100000.bin b100001.bin nested" \
  --step "wait-transfer 120" --step "leave" >"$helper_log" 2>&1 &
helper_pid=$!
# The helper asks once the client knows it: a message from a stranger is lost.
trace_wait_re "session event [0-9]+: Helper" 60 || fail "the client did not see the helper join"
touch "$WINE_WORK/helper.go"
winauto press --button "Yes" --caption "$caption" --timeout 60000 >/dev/null ||
  { cat "$helper_log" >&2; fail "could not answer Yes"; }
deadline=$((SECONDS + 120))
until grep -qF "transfer-done" "$helper_log"; do
  [ "$SECONDS" -lt "$deadline" ] || { cat "$helper_log" >&2; fail "the helper's download did not end"; }
  sleep 0.2
done
same_files "$share" "$helper_root/C/got" "the download from the showing side"
trace_in_order "file transfer: progress window shown" "file transfer: progress window closed" ||
  fail "the showing side showed no progress window for the transfer"
[ -z "$(ls -A "$WINE_WORK/master_root/C")" ] || fail "the refused participant wrote files"
wait "$helper_pid" || { cat "$helper_log" >&2; fail "the helper ended with an error"; }
trace_wait "file transfer: participant 3 left" 60 || fail "the helper's leaving did not reach file transfer"
echo "PASS (b)"
touch "$WINE_WORK/seen"
peer_wait "ack quit-all" 60 || fail "the client did not acknowledge QuitSession"
close_session_ended
rc=0
wine_wait_exit "$session" 60 || rc=$?
[ "$rc" = 0 ] || fail "the client exited with $rc"
peer_wait_exit 60 || rc=$?
[ "$rc" = 0 ] || { cat "$PEER_LOG" >&2; fail "the master ended with $rc"; }
echo "PASS"
