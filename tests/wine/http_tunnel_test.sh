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
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"

wine_setup
relay_start_free_ports --session 23456:Geheim99 --stream-hold-ms 500 --relay-host relay.test --tunnel-host tunnel.test
export ORV_RELAY_ADDRESS=$RELAY_ADDR ORV_RELAY_HTTP_PORT=$RELAY_HTTP_PORT

rc=0
relay_run_program "$@" || rc=$?
exit "$rc"
