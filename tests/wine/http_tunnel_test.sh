#!/usr/bin/env bash
# The HTTP tunnel against the native relay: starts orv-relay on 127.0.0.1 with
# a free HTTP port (the relay picks it and logs it), session 23456 with the
# password Geheim99, frame GETs held for at most 500 ms, and a server list
# naming relay.test and tunnel.test; then runs the Windows test program under
# Wine with ORV_RELAY_ADDRESS and ORV_RELAY_HTTP_PORT set.
#   http_tunnel_test.sh PROG.exe [GTEST_ARGS...]
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: http_tunnel_test.sh PROG.exe [GTEST_ARGS...]" >&2
  exit 2
fi
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
relay=${ORV_SOURCE_DIR:?ORV_SOURCE_DIR must name the source tree}/build/native/orv-relay
[ -x "$relay" ] || { echo "FAIL: $relay missing: build the native tree first (scripts/build native)" >&2; exit 1; }

relay_pid=
wine_test_cleanup() {
  [ -n "$relay_pid" ] || return 0
  kill "$relay_pid" 2>/dev/null || true
  wait "$relay_pid" 2>/dev/null || true
}

# Prints the HTTP port once the relay listens; fails when it ended first.
relay_http_port() {
  local log=$1 port
  for _ in $(seq 1 100); do
    port=$(sed -n 's/.* listening on [0-9.]*, direct port [0-9]*, HTTP port \([0-9]*\).*/\1/p' "$log")
    if [ -n "$port" ]; then
      echo "$port"
      return 0
    fi
    kill -0 "$relay_pid" 2>/dev/null || break
    sleep 0.1
  done
  echo "FAIL: orv-relay did not start:" >&2
  cat "$log" >&2
  return 1
}

wine_setup
"$relay" --address 127.0.0.1 --direct-port 0 --http-port 0 --session 23456:Geheim99 --stream-hold-ms 500 \
  --relay-host relay.test --tunnel-host tunnel.test 2>"$WINE_WORK/relay.log" &
relay_pid=$!
ORV_RELAY_HTTP_PORT=$(relay_http_port "$WINE_WORK/relay.log")
export ORV_RELAY_HTTP_PORT ORV_RELAY_ADDRESS=127.0.0.1

program=$(wine_install "$1")
shift
rc=0
wine_run "$program" "$@" || rc=$?
if [ "$rc" != 0 ]; then
  echo "--- relay ---" >&2
  cat "$WINE_WORK/relay.log" >&2
fi
exit "$rc"
