#!/usr/bin/env bash
# The Windows connection layer against the native relay: starts orv-relay on
# 127.0.0.1 with a free direct port (the relay picks it and logs it), session
# 23456 and the server value greeting=hello, then runs the Windows test
# program under Wine with ORV_RELAY_ADDRESS and ORV_RELAY_PORT set.
#   direct_transport_test.sh PROG.exe [GTEST_ARGS...]
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: direct_transport_test.sh PROG.exe [GTEST_ARGS...]" >&2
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

# Prints the direct port once the relay listens; fails when it ended first.
relay_port() {
  local log=$1 port
  for _ in $(seq 1 100); do
    port=$(sed -n 's/.* listening on [0-9.]*, direct port \([0-9]*\),.*/\1/p' "$log")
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
"$relay" --address 127.0.0.1 --direct-port 0 --http-port 0 --session 23456 --max-without-password 4 \
  --server-value greeting=hello 2>"$WINE_WORK/relay.log" &
relay_pid=$!
ORV_RELAY_PORT=$(relay_port "$WINE_WORK/relay.log")
export ORV_RELAY_PORT ORV_RELAY_ADDRESS=127.0.0.1

# From C:\orv, so that the program's own path (in the process list) is a
# plain Windows path.
program=$(wine_install "$1")
shift
rc=0
wine_run "$program" "$@" || rc=$?
if [ "$rc" != 0 ]; then
  echo "--- relay ---" >&2
  cat "$WINE_WORK/relay.log" >&2
fi
exit "$rc"
