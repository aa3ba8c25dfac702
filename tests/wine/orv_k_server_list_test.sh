#!/usr/bin/env bash
# An unbranded orv_k.exe fetches the server list before it joins: from the
# three mirrors of the update host (update1..3.orvalo.net, pointed at loopback
# addresses for this test alone), each an orv-relay serving its --server-list
# file on port 80.
# - Mirrors 1 and 2 do not answer, mirror 3 does: its list wins, and the entry
#   whose range holds the session number names the relay pair that is joined
#   (another entry names a relay where nothing listens).
# - A list without a usable line stops the start: the connection error box,
#   and no join is tried.
#   orv_k_server_list_test.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
nobody=127.0.0.254  # a loopback address where nothing listens
update_pids=()

wine_test_cleanup() {
  local pid
  update_hosts_release
  session_stop
  for pid in "${update_pids[@]}"; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
}

# An update host serving FILE; prints nothing, sets UPDATE_ADDR.
update_host_start() {  # FILE
  relay_start --direct-port 0 --server-list "$1"
  UPDATE_ADDR=$RELAY_ADDR
  update_pids+=("$RELAY_PID")
  RELAY_PID=
}

wine_setup
printf '\r\n\r\nno usable line, but a tunnel\r\n' >"$WINE_WORK/empty.txt"
update_host_start "$WINE_WORK/empty.txt"
empty_host=$UPDATE_ADDR
relay_start
printf '10000-19999:%s;%s\r\n20000-29999:%s;%s\r\n\r\ntunnel hosts above\r\n' \
  "$nobody" "$nobody" "$RELAY_ADDR" "$RELAY_ADDR" >"$WINE_WORK/list.txt"
session_relay=("$RELAY_ADDR" "$RELAY_PID" "$RELAY_LOG" "$RELAY_DIRECT_PORT" "$RELAY_HTTP_PORT")
update_host_start "$WINE_WORK/list.txt"
list_host=$UPDATE_ADDR
read -r RELAY_ADDR RELAY_PID RELAY_LOG RELAY_DIRECT_PORT RELAY_HTTP_PORT <<<"${session_relay[*]}"
orv_install

# The list of mirror 3 picks the session's relay.
master_start 23456
update_hosts_claim "$nobody" "$nobody" "$list_host"
wine_start "$ORV_EXE" /sid:23456 /username:tester
session=$WINE_PID
peer_wait "event 1 tester" 120 || fail "the master did not see the client join"
update_hosts_release
trace_has "network: server list of mirror 3, 2 entries" || fail "the list of mirror 3 did not win"
peer_wait "ack assign-show" 60 || fail "the client did not acknowledge its role"
master_quits "$session"

# A list without a usable line.
rm -f "$(orv_trace_path)"
update_hosts_claim "$empty_host" "$empty_host" "$empty_host"
wine_start "$ORV_EXE" /sid:23456 /username:tester
session=$WINE_PID
expect_connection_error "$session"
update_hosts_release
trace_in_order "network: no server list" "session: join failed" || fail "the start did not stop for want of a list"
grep -qF "Connecting to session" "$(orv_trace_path)" && fail "a join was tried without a server list"
echo "PASS"
