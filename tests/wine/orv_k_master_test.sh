#!/usr/bin/env bash
# The master right in orv_k.exe's hands, with three participants: orv-peer
# creates the session as its master, orv_k.exe joins and views, a second
# orv-peer joins; the master hands its right to orv_k.exe, which then, on
# the participants page of its collaboration window (Session / Users tab):
#   - disconnects the second peer through its Disconn. cell: the relay
#     removes it;
#   - sets a session password through the Set Password dialog (prefilled
#     with the current one, blanks around the typed one dropped): a later
#     join with a wrong password is refused, one with the new password taken;
#   - clicks its own row's Set cell: ALREADYMASTER, and nothing is sent;
#   - hands the master right back through the first peer's Set cell
#     (MASTERWARNING, Yes, then MASTERSELECTED naming it);
# and the first peer, master again, ends the session on the relay.
# Screenshots of the password dialog and of the MASTERSELECTED box go to
# $ORV_BUILD_DIR/screenshots.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
session_number=23497
caption=Collaboration
title="Orvalo 2.34"
extra_pids=()

stop_extra() { for pid in "${extra_pids[@]}"; do kill "$pid" 2>/dev/null || true; done; }
trap 'stop_extra' EXIT

# Another orv-peer joining the session; its output goes to LOG.
join_peer() {  # LOG NAME [ARGS...]
  local log=$1 name=$2
  shift 2
  "$ORV_NATIVE_DIR/orv-peer" --relay "$RELAY_ADDR" --port "$RELAY_DIRECT_PORT" --join "$session_number" \
    --name "$name" "$@" >"$log" 2>&1 &
  extra_pids+=($!)
}

wait_line() {  # FILE TEXT SECONDS
  local deadline=$((SECONDS + $3))
  until grep -qF -- "$2" "$1" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || { cat "$1" >&2; return 1; }
    sleep 0.2
  done
}

count_trace() { grep -cF -- "$1" "$(orv_trace_path)" || true; }

wine_setup
relay_start --max-without-password 3
peer_start --create "$session_number" --name Master \
  --step "wait-members 1 120" --step "assign-view newest" --step "hand-over newest" \
  --step "wait-file $WINE_WORK/end.go 300" --step "quit-all" --step "wait-left 60"
orv_install_for_relay
wine_start "$ORV_EXE" "/sid:$session_number" "/server:$RELAY_ADDR" /username:viewer
session=$WINE_PID

peer_wait "ack assign-view" 120 || fail "the client did not take the viewing role"
peer_wait "ack hand-over" 60 || fail "the client did not take the master right"
client_id=$(sed -n 's/^ack hand-over \([0-9]*\).*/\1/p' "$PEER_LOG" | head -n 1)
master_id=$(sed -n 's/^created [0-9]* as \([0-9]*\).*/\1/p' "$PEER_LOG" | head -n 1)
[ -n "$client_id" ] && [ -n "$master_id" ] || fail "the ids are not in the master's log"
trace_wait "session: this participant is now the master" 30 || fail "the client did not note the master right"
trace_wait "view: window up" 60 || fail "no view window"

second_log=$WINE_WORK/second.log
join_peer "$second_log" Second --step "wait-quit 300"
wait_line "$second_log" "joined $session_number as " 60 || fail "the second peer did not join"
second_id=$(sed -n 's/^joined [0-9]* as \([0-9]*\).*/\1/p' "$second_log" | head -n 1)

# The view's Users button shows the window; its tabs are rebuilt then, with
# Session / Users once a list of three was seen.
for _ in $(seq 1 30); do
  winauto press --button Users --caption-part "Orvalo" --timeout 20000 >/dev/null || fail "could not press Users"
  sleep 0.5
  trace_has "collaboration: tabs Chat | File Board | Session / Users" && break
  sleep 0.5
done
trace_has "collaboration: tabs Chat | File Board | Session / Users" || fail "no Session / Users tab for the new master"
read -r wx wy _ _ < <(winauto rect --caption "$caption" | sed -n 's/^rect //p')
read -r tx ty _ _ < <(winauto rect --caption "$caption" --control 1000 | sed -n 's/^rect //p')
winauto click --caption "$caption" --at "$((tx - wx + 150)),$((ty - wy + 10))" >/dev/null || fail "could not click the tab"
trace_wait "collaboration: page 2 shown" 20 || fail "the Session / Users tab did not show the participants page"

# Rows are 19 pixels high under a header of about 20, in the relay's order:
# the master, the client, then who joined later.
read -r lx ly _ _ < <(winauto rect --caption "$caption" --control 1010 | sed -n 's/^rect //p')
click_cell() {  # X ROW WHAT
  winauto click --caption "$caption" --at "$((lx - wx + $1)),$((ly - wy + 30 + 19 * $2))" >/dev/null ||
    fail "could not click $3"
}

# Disconn. of the second peer's row: the relay removes it.
click_cell 550 2 "the Disconn. cell"
trace_wait "collaboration: disconnecting participant $second_id" 20 || fail "the Disconn. cell was not taken"
wait_line "$second_log" "left" 60 || fail "the second peer was not removed"
grep -q "session-ended" "$second_log" || fail "the second peer's session did not end"
echo "Disconn.: the relay removed participant $second_id"

# The Set Password dialog: prefilled with the current (empty) password.
winauto press --button "Set Password" --caption "$caption" --timeout 20000 >/dev/null || fail "could not press Set Password"
trace_wait "set password dialog: shown" 20 || fail "no password dialog"
[ "$(winauto read --caption "$title" --control 1002 --timeout 20000)" = '""' ] || fail "the dialog was not prefilled"
winauto type --caption "$title" --control 1002 --text "  letmein  " >/dev/null || fail "could not type the password"
mkdir -p "$build/screenshots"
sleep 0.5
screenshot_window "$title" "$build/screenshots/set_password_dialog.png"
winauto press --button "Set Password" --caption "$title" --timeout 20000 >/dev/null || fail "could not press Set Password"
trace_wait "collaboration: session password set" 30 || fail "the relay did not take the password"
grep -q "password set" "$RELAY_LOG" || fail "the relay did not set a password"
trace_has "letmein" && fail "the password reached the trace"

wrong_log=$WINE_WORK/wrong.log
join_peer "$wrong_log" Wrong --password letmeout --step "wait-quit 5"
wait_line "$wrong_log" "join-failed" 60 || fail "a join with a wrong password was not refused"
late_log=$WINE_WORK/late.log
join_peer "$late_log" Late --password letmein --step "wait-quit 300"
wait_line "$late_log" "joined $session_number as " 60 || fail "a join with the new password was refused"
echo "password: a wrong one is refused, the new one taken"

# The own row's Set cell: asked first, then ALREADYMASTER; nothing is sent.
commands_before=$(grep -c "command 11$" "$PEER_LOG" || true)
click_cell 30 1 "the own Set cell"
winauto press --button Yes --caption "$title" --timeout 20000 >/dev/null || fail "no question before the own hand-over"
box=$(winauto text --caption "$title" --timeout 20000) || fail "no box for the own Set cell"
case $box in *"You are already master."*) ;; *) fail "the own Set cell showed: $box" ;; esac
winauto press --button OK --caption "$title" --timeout 20000 >/dev/null || fail "could not close ALREADYMASTER"
trace_has "master: handing the master right to participant $client_id" && fail "the client handed the right to itself"
echo "own Set cell: ALREADYMASTER"

# The master right back to the first peer through its Set cell.
click_cell 30 0 "the master's Set cell"
winauto press --button Yes --caption "$title" --timeout 20000 >/dev/null || fail "no question before the hand-over"
deadline=$((SECONDS + 60))
until grep -qx "master" "$PEER_LOG"; do
  [ "$SECONDS" -lt "$deadline" ] || fail "the first peer did not get the master right back"
  sleep 0.2
done
box=$(winauto text --caption "$title" --timeout 20000) || fail "no box after the hand-over"
case $box in *"Master has been selected as master."*) ;; *) fail "the hand-over showed: $box" ;; esac
sleep 0.5
screenshot_window "$title" "$build/screenshots/master_selected.png"
winauto press --button OK --caption "$title" --timeout 20000 >/dev/null || fail "could not close MASTERSELECTED"
trace_wait "master: participant $master_id is the master now" 20 || fail "the client did not give the right up"
[ "$(grep -c "command 11$" "$PEER_LOG" || true)" = "$((commands_before + 1))" ] ||
  fail "the own Set cell sent a BecomeMaster"
trace_wait "own rights: master no" 20 || fail "the own rights did not follow the hand-over"
grep -q "participant $master_id is the master now" "$RELAY_LOG" || fail "the relay did not follow the hand-over back"
echo "Set cell: the master right went back to participant $master_id"

# The first peer, master again, ends the session for everyone.
touch "$WINE_WORK/end.go"
close_session_ended
rc=0
wine_wait_exit "$session" 60 || rc=$?
[ "$rc" = 0 ] || fail "the client exited with $rc"
peer_wait "left" 60 || fail "the master did not end its script"
grep -q "session $session_number ended" "$RELAY_LOG" || fail "the relay did not end the session"
echo "PASS"
