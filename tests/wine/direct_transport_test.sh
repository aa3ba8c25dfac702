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
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"

wine_setup
relay_start_free_ports --session 23456 --max-without-password 4 --server-value greeting=hello
export ORV_RELAY_ADDRESS=$RELAY_ADDR ORV_RELAY_PORT=$RELAY_DIRECT_PORT

rc=0
relay_run_program "$@" || rc=$?
exit "$rc"
