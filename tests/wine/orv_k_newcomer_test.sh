#!/usr/bin/env bash
# Newcomers and forged orders, with the real orv_k.exe, orv-relay and four
# orv-peer participants in one session:
#   - orv-peer "Master" creates the session and makes the client a viewer;
#   - "Forger" joins and, not being the master, sends a rights record that
#     grants the client the master right and changes of direction, then
#     QuitSession and BecomeMaster: the client keeps its rights, refuses both
#     commands (its trace says so) and keeps viewing;
#   - the master hands its right to the client;
#   - "Answerer" joins: the client, now master of a session of four, tells it
#     to view (AssignViewRole) and that the showing started (ShowingStarted),
#     and it takes both; the viewer's tools button is disabled;
#   - "Silent" joins and acknowledges nothing: after its 30 seconds the client
#     resets it and shows "A new client connected, but doesn't respond to
#     requests." (read with winauto, photographed, closed with OK);
#   - a second silent newcomer's box is left open;
#   - everyone else leaves, which ends the client's session; the client
#     closes the open box and exits.
# The screenshot of the box goes to $ORV_BUILD_DIR/screenshots.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
number=45678
box_text="A new client connected, but doesn't respond to requests."
EXTRA_PIDS=()

# The other participants are ours to end as well.
wine_test_cleanup() {
  local pid
  for pid in "${EXTRA_PIDS[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  session_stop
}

# Another participant NAME joining with ARGS; its lines go to $WINE_WORK/NAME.log.
extra_peer() {  # NAME ARGS...
  local name=$1
  shift
  "$ORV_NATIVE_DIR/orv-peer" --relay "$RELAY_ADDR" --port "$RELAY_DIRECT_PORT" --join "$number" --password quad \
    --name "$name" "$@" >"$WINE_WORK/$name.log" 2>&1 &
  EXTRA_PIDS+=($!)
}

extra_wait() {  # NAME TEXT SECONDS
  local deadline=$((SECONDS + $3))
  until grep -qF -- "$2" "$WINE_WORK/$1.log" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "--- $1 ---" >&2; cat "$WINE_WORK/$1.log" >&2; return 1; }
    sleep 0.1
  done
}

wine_setup
relay_start
shots=${ORV_BUILD_DIR:-$WINE_WORK}/screenshots
mkdir -p "$shots"

# More than two participants need a session password on the relay.
peer_start --create "$number" --password quad --name Master --step "wait-members 1 120" \
  --step "assign-view newest" --step "wait-file $WINE_WORK/hand-over 180" --step "hand-over 2" \
  --step "wait-file $WINE_WORK/done 300" --step "leave"
orv_install_for_relay
wine_start "$ORV_EXE" "/sid:$number" "/server:$RELAY_ADDR" /username:client /pwd:quad
client=$WINE_PID

peer_wait "ack assign-view 2" 120 || fail "the client did not take the viewing role"
trace_wait "view: window up" 60 || fail "the view window did not come up"

# Orders from a participant that is not the master. They go once the client
# has taken the newcomer in (frames from a participant it does not yet know
# are dropped).
extra_peer Forger --step "wait-file $WINE_WORK/forge 120" --step "rights 2 -1 -1 -1 -1" --step "send-command 3 2" \
  --step "send-command 11 2" --step "wait-file $WINE_WORK/done 300" --step "leave"
trace_wait "session event 1: Forger" 60 || fail "the client did not see the forger join"
touch "$WINE_WORK/forge"
extra_wait Forger "sent command 11 2" 120 || fail "the forger did not send its orders"
trace_wait "rights of participant 2 from participant 3: master and direction rights kept" 60 ||
  fail "the forged rights record was not refused"
trace_wait "control command 3 from participant 3 refused: the master is participant 1" 60 ||
  fail "QuitSession from a non-master was not refused"
trace_wait "control command 11 from participant 3 refused: the master is participant 1" 60 ||
  fail "BecomeMaster from a non-master was not refused"
! trace_has "this participant is now the master" || fail "a non-master made the client master"
! trace_has "Application is shutting down" || fail "a non-master ended the client's view"
# The client still says, to everyone, that it is no master and may not turn.
extra_wait Forger "rights 2 id 2 master 0 direction 0" 30 || fail "the client's rights changed after the forgery"
winauto wait --caption "Orvalo 2.34" --timeout 10000 >/dev/null || fail "the view window is gone after the forgery"
echo "a non-master's rights record, QuitSession and BecomeMaster changed nothing"

touch "$WINE_WORK/hand-over"
peer_wait "ack hand-over 2" 60 || fail "the client did not take the master right"
trace_wait "session: this participant is now the master" 30 || fail "the client did not become master"

extra_peer Answerer --step "wait-file $WINE_WORK/done 300" --step "leave"
extra_wait Answerer "role 2" 60 || fail "the newcomer was not told to view"
extra_wait Answerer "message 1 length 8 command 5" 60 || fail "the newcomer was not told that the showing started"
trace_wait "newcomer: participant 4 took the viewing role" 60 || fail "the client did not see the newcomer answer"
trace_wait "view: tools button disabled" 30 || fail "the tools button is still enabled with four participants"
echo "the answering newcomer got AssignViewRole and ShowingStarted"

extra_peer Silent --silent --step "wait-file $WINE_WORK/done 300" --step "leave"
extra_wait Silent "message 1 length 8 command 8" 60 || fail "the silent newcomer was not told to view"
# Its 30 seconds run out; the view window has the same caption, so the box
# is known by its text.
got=
for _ in $(seq 1 90); do
  got=$(winauto text --caption "Orvalo 2.34" --timeout 2000 || true)
  grep -qxF -- "$box_text" <<<"$got" && break
  sleep 1
done
grep -qxF -- "$box_text" <<<"$got" || fail "no box about the silent newcomer; last read: $got"
trace_has "newcomer: participant 5 did not answer; its frame slot is reset" || fail "the silent newcomer was not reset"
! grep -qF "message 1 length 8 command 5" "$WINE_WORK/Silent.log" || fail "ShowingStarted went to the silent newcomer"
sleep 0.5
wine_screenshot "$shots/newcomer_silent_box.png"
winauto press --button OK --caption "Orvalo 2.34" --timeout 10000 >/dev/null || fail "could not close the box"
for _ in $(seq 1 50); do
  winauto text --caption "Orvalo 2.34" --timeout 1000 | grep -qxF -- "$box_text" || break
  sleep 0.2
done
! winauto text --caption "Orvalo 2.34" --timeout 1000 | grep -qxF -- "$box_text" || fail "the box stayed open"
echo "the silent newcomer was reset and the box told the user"

# A second silent newcomer's box is left open: the end of the program closes it.
extra_peer Mute --silent --step "wait-file $WINE_WORK/done 300" --step "leave"
trace_wait "session: newcomer 6 does not respond" 90 || fail "the second silent newcomer was not reported"
for _ in $(seq 1 50); do
  winauto text --caption "Orvalo 2.34" --timeout 1000 | grep -qxF -- "$box_text" && break
  sleep 0.2
done
winauto text --caption "Orvalo 2.34" --timeout 1000 | grep -qxF -- "$box_text" || fail "no box for the second one"

# The others leave; the last one's leave ends the client's session.
touch "$WINE_WORK/done"
close_session_ended
rc=0
wine_wait_exit "$client" 60 || rc=$?
[ "$rc" = 0 ] || fail "the client exited with $rc"
peer_wait_exit 60 || rc=$?
[ "$rc" = 0 ] || fail "the old master ended with $rc"
for pid in "${EXTRA_PIDS[@]}"; do
  wait "$pid" || rc=$?
  [ "$rc" = 0 ] || fail "a newcomer ended with $rc"
done
EXTRA_PIDS=()
echo "PASS"
