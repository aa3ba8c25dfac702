#!/usr/bin/env bash
# The session-number dialog of orv_k.exe started without a session number,
# driven with real clicks and keys against orv-relay and orv-peer (the master
# of a session with a password):
# - it opens with a client area of 460 x 215 (inside its frame) and the focus
#   in the number field; More expands it to 460 x 282 and collapses it again;
# - 9999 gives the WRONGSESSION box and the dialog stays;
# - "12345" CR LF pasted with Ctrl+V, or set with its line break, leaves "12345";
# - a wrong password: the dialog opens again expanded, with the number, the
#   WRONGPASSWORD text and the focus in the password field; the right one
#   joins, and the alias typed is the name the master sees;
# - Cancel ends the program with exit code 0 and no box.
# Screenshots of the dialog collapsed and expanded go to $ORV_BUILD_DIR/screenshots.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
readonly dialog="Orvalo 2.34 - Connect" box="Orvalo 2.34" password=s3cret-Pw
shots=$build/screenshots
mkdir -p "$shots"

# Waits until the dialog's client area is WIDTH x HEIGHT.
wait_size() {  # WIDTH HEIGHT
  local got=
  for _ in $(seq 1 50); do
    got=$(winauto rect --caption "$dialog" --timeout 10000 | sed -n 's/^client //p')
    [ "$got" = "$1 $2" ] && return 0
    sleep 0.1
  done
  fail "the dialog is '$got', not '$1 $2'"
}
field_is() {  # ID TEXT
  local got
  got=$(winauto read --caption "$dialog" --control "$1" --timeout 10000) || fail "no control $1"
  [ "$got" = "\"$2\"" ] || fail "control $1 holds $got, not \"$2\""
}
focus_is() {  # ID
  local got
  got=$(winauto focus --caption "$dialog" --timeout 10000)
  [[ $got == "focus $1 "* ]] || fail "the focus is '$got', not in control $1"
}
click() { winauto click --caption "$dialog" --control "$1" --timeout 10000 >/dev/null || fail "could not click $1"; }
type_keys() {  # ID TEXT
  winauto type --caption "$dialog" --control "$1" --text "" >/dev/null || fail "could not empty $1"
  winauto keys --caption "$dialog" --control "$1" --text "$2" >/dev/null || fail "could not type into $1"
  field_is "$1" "$2"
}

wine_setup
relay_start
peer_start --create 23456 --password "$password" --name Master --step "wait-members 1 120" \
  --step "assign-show newest" --step "wait-file $WINE_WORK/seen 120" --step "quit-all" --step "wait-left 60"
peer_wait "created 23456" 60 || fail "the master did not create the session"
orv_install_for_relay
wine_start "$ORV_EXE"
session=$WINE_PID

winauto wait --caption "$dialog" --timeout 60000 >/dev/null || fail "no session-number dialog"
wait_size 460 215
focus_is 1003
field_is 1003 ""
screenshot_window "$dialog" "$shots/session_number_dialog.png"
click 1010
wait_size 460 282
click 1010
wait_size 460 215

type_keys 1003 9999
click 1
got=$(winauto text --caption "$box" --timeout 30000) || fail "no box for 9999"
[ "$got" = "Invalid session ID. Please check and try again." ] || fail "the box says '$got', not WRONGSESSION"
winauto press --button OK --caption "$box" --timeout 10000 >/dev/null || fail "could not press OK"
winauto gone --caption "$box" --timeout 10000 >/dev/null || fail "the box stayed"
winauto wait --caption "$dialog" --timeout 5000 >/dev/null || fail "the dialog did not stay after 9999"
field_is 1003 9999

winauto type --caption "$dialog" --control 1003 --text "" >/dev/null || fail "could not empty the number"
winauto clip --text $'12345\r\n' >/dev/null || fail "could not fill the clipboard"
winauto keys --caption "$dialog" --control 1003 --keys ctrl+v >/dev/null || fail "could not paste"
field_is 1003 12345
winauto type --caption "$dialog" --control 1003 --text $'12345\r\n' >/dev/null || fail "could not set the number"
field_is 1003 12345

# A wrong password first.
type_keys 1003 23456
click 1010
wait_size 460 282
type_keys 1009 Alice
type_keys 1012 wrong
click 1
wrong="The password you entered is incorrect. Please try again."
for _ in $(seq 1 300); do
  got=$(winauto read --caption "$dialog" --control 1020 --timeout 60000 2>/dev/null) || true
  [ "$got" = "\"$wrong\"" ] && break
  sleep 0.1
done
[ "$got" = "\"$wrong\"" ] || fail "the dialog did not come back with WRONGPASSWORD ($got)"
winauto list | grep -q 'child 1020 class="Static" text="'"$wrong"'"$' || fail "the WRONGPASSWORD text is hidden"
wait_size 460 282
field_is 1003 23456
field_is 1009 Alice
focus_is 1012
screenshot_window "$dialog" "$shots/session_number_dialog_expanded.png"

type_keys 1012 "$password"
click 1
peer_wait "event 1 Alice" 120 || fail "the master did not see Alice join"
peer_wait "ack assign-show" 60 || fail "the client did not acknowledge its role"
trace_has "join: the session-number dialog was cancelled" && fail "the dialog reported a cancel"
master_quits "$session"

# Cancel: no join, no box, exit code 0.
rm -f "$(orv_trace_path)"
wine_start "$ORV_EXE"
session=$WINE_PID
winauto wait --caption "$dialog" --timeout 60000 >/dev/null || fail "no session-number dialog the second time"
click 2
rc=0
wine_wait_exit "$session" 30 || rc=$?
[ "$rc" = 0 ] || fail "exited with $rc after Cancel"
trace_in_order "join: the session-number dialog was cancelled" "session: join failed" "session: ended" ||
  fail "the cancel did not end the start"
grep -qF "Connecting to session" "$(orv_trace_path)" && fail "a join was tried after Cancel"
echo "PASS"
