#!/usr/bin/env bash
# orv_k.exe reaches its relay over HTTP: the relay's direct port is closed to
# it (orv-relay listens on port 80 and on a free direct port that only
# orv-peer, the session's master, knows). The first connect tries direct,
# logs "Failed. Trying HTTP..." and from then on every connect goes straight
# to HTTP; the client joins, takes the role that the master assigns and
# acknowledges it, and acknowledges the master's QuitSession, so frames flow
# both ways through the tunnel's read and send threads; the HTTP keep-alive
# goes through as well. The transfer log is in file mode from the start
# (Shift is held when the client starts).
#   orv_k_http_test.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"

wine_setup
relay_start --direct-port 0
[ "$RELAY_DIRECT_PORT" != 5000 ] || fail "the relay took the direct port the client uses"
master_start 12345
orv_install_for_relay
wine_start "$build/winauto.exe" shift --hold 15000
sleep 1
wine_start "$ORV_EXE" /sid:12345 /username:tester
session=$WINE_PID

peer_wait "event 1 tester" 120 || fail "the master did not see the client join"
peer_wait "ack assign-show" 60 || fail "the client did not acknowledge its role"
winauto wait --caption "Orvalo 2.34" --timeout 60000 >/dev/null || fail "no session window"
# The HTTP keep-alive comes 30 seconds after the join, on a connection of its own.
log=$WINEPREFIX/drive_c/transfer.log
deadline=$((SECONDS + 60))
until grep -qF "HTTP keep-alive sent." "$log" 2>/dev/null; do
  [ "$SECONDS" -lt "$deadline" ] || fail "no HTTP keep-alive within a minute"
  sleep 1
done
master_quits "$session"

count() { grep -cF -- "$1" "$log" || true; }
[ "$(count "Trying direct.")" = 1 ] || fail "direct was tried $(count "Trying direct.") times"
[ "$(count "Failed. Trying HTTP...")" = 1 ] || fail "HTTP was chosen $(count "Failed. Trying HTTP...") times"
[ "$(count "Connect: Establishing server connection ...")" -gt 1 ] || fail "no later connect"
grep -qF "Url: /req?" "$log" || fail "no frame stream request in the log"
grep -qF "Signal sent ..." "$log" || fail "no batch went through the send thread"
grep -qF "POL: " "$log" || fail "no frame body was handed on by the read thread"
# The master may assign the role before the join has returned to start-up.
trace_in_order "session: joined" "session: showing loop" "session: ended" &&
  trace_in_order "session: role 1 assigned" "session: showing loop" || fail "session steps missing or out of order"
echo "PASS"
