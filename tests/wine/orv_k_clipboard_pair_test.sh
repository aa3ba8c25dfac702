#!/usr/bin/env bash
# Clipboard sharing between two real clients: orv-peer (the master) makes
# the session and both orv_k.exe join and view, A on the test's display and
# prefix, B on a second pair of its own (each display has its own
# clipboard):
#   - a text copied on A arrives in B's clipboard (read back on B) exactly
#     once, B does not send it on, and A's clipboard keeps it;
#   - a text copied on B then arrives at A the same way; behind it (the
#     relay keeps each sender's order) nothing of B's echoes can still be
#     on its way, so the peer's count of clipboard messages is final: one
#     from each side.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
session_number=23652

peer_clipboard_lines() { grep -c "^message 64 .*$1" "$PEER_LOG" || true; }
received_lines() { grep -c "clipboard: received " "$(orv_trace_path)" || true; }
# A side's clipboard holds exactly TEXT.
expect_clipboard() {  # TEXT WHAT
  local got
  got=$(winauto clipboard | tr -d '\r')
  grep -qxF "clipboard text \"$1\"" <<<"$got" || fail "$2: the clipboard holds '$got'"
}
# One client joins on the current display and prefix and takes the viewing
# role from the master; its pid goes to the variable named.
join_and_view() {  # NAME PID_VARIABLE
  local acks
  acks=$(grep -c "ack assign-view" "$PEER_LOG" || true)
  orv_install_for_relay
  wine_start "$ORV_EXE" "/sid:$session_number" "/server:$RELAY_ADDR" "/username:$1"
  printf -v "$2" '%s' "$WINE_PID"
  for _ in $(seq 1 1200); do
    [ "$(grep -c "ack assign-view" "$PEER_LOG")" -gt "$acks" ] && break
    sleep 0.1
  done
  [ "$(grep -c "ack assign-view" "$PEER_LOG")" -gt "$acks" ] || fail "$1 did not take the viewing role"
  trace_wait "clipboard: sharing started" 60 || fail "$1 did not start clipboard sharing"
}

wine_setup
wine_setup_second
relay_start --max-without-password 3
peer_start --create "$session_number" --name Master \
  --step "wait-members 1 120" --step "assign-view newest" \
  --step "wait-members 2 120" --step "assign-view newest" \
  --step "wait-file $WINE_WORK/seen 300" --step "quit-all" --step "wait-left 60"
join_and_view A client_a
wine_second join_and_view B client_b
echo "A and B view the master's session, both share their clipboards"

# A to B, once.
winauto clip --text "copied on A" >/dev/null || fail "could not fill A's clipboard"
trace_wait "clipboard: sent (11 bytes)" 30 || fail "A did not send its text"
wine_second trace_wait "clipboard: received 11 bytes, put into the clipboard" 60 ||
  fail "A's text was not put into B's clipboard"
wine_second trace_wait "clipboard: same text, not sent (11 bytes)" 30 || fail "B did not recognise the text it received"
wine_second expect_clipboard "copied on A" "B"
expect_clipboard "copied on A" "A after sending"
echo "a text copied on A is in B's clipboard, and B did not send it on"

# B to A, the same way; it also closes the row of anything B sent before.
wine_second winauto clip --text "copied on B" >/dev/null || fail "could not fill B's clipboard"
trace_wait "clipboard: received 11 bytes, put into the clipboard" 60 || fail "B's text was not put into A's clipboard"
trace_wait "clipboard: same text, not sent (11 bytes)" 30 || fail "A did not recognise the text it received"
expect_clipboard "copied on B" "A"
peer_wait "clipboard 11 bytes, crc32 $(printf 'copied on B' | python3 -c 'import sys, zlib; print("%08x" % zlib.crc32(sys.stdin.buffer.read()))') text copied on B" 60 ||
  fail "the master did not get B's text"
echo "a text copied on B is in A's clipboard"

[ "$(received_lines)" = 1 ] || fail "A received $(received_lines) texts, expected B's one"
[ "$(wine_second received_lines)" = 1 ] || fail "B received $(wine_second received_lines) texts, expected A's one"
[ "$(peer_clipboard_lines 'text copied on A')" = 1 ] || fail "the master got A's text other than once"
[ "$(peer_clipboard_lines 'text copied on B')" = 1 ] || fail "the master got B's text other than once"
[ "$(grep -c '^message 64 ' "$PEER_LOG")" = 2 ] ||
  fail "the master got $(grep -c '^message 64 ' "$PEER_LOG") clipboard messages, expected 2"
echo "each text went out once, from the side that copied it"

# The master ends the session; both clients leave cleanly.
touch "$WINE_WORK/seen"
close_session_ended
wine_second close_session_ended
for pid in "$client_a" "$client_b"; do
  rc=0
  wine_wait_exit "$pid" 60 || rc=$?
  [ "$rc" = 0 ] || fail "a client exited with $rc"
done
rc=0
peer_wait_exit 60 || rc=$?
[ "$rc" = 0 ] || fail "the master ended with $rc"
echo "PASS"
