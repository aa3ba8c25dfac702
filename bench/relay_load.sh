#!/usr/bin/env bash
# Load test of orv-relay, run by hand (not by ctest): sessions of
# participants streaming frames through the relay for a fixed time, then the
# same writers through a plain TCP forwarder (socat) into a counting sink as
# the yardstick. Loopback only; bounded in count (at most 50 sessions) and
# time. Prints frames per second, MB/s, and the relay's peak memory.
#
# Usage: bench/relay_load.sh [seconds (default 30)] [sessions (default 50)]
# Needs the native tree (scripts/build native) and socat (scripts/setup).
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
build=${ORV_BUILD:-$top/build/native}
seconds=${1:-30}
sessions=${2:-50}
members=3
base_port=${ORV_LOAD_PORT:-25000}
direct=$base_port http=$((base_port + 1)) forward=$((base_port + 2)) sink=$((base_port + 3))
relay_bin=$build/orv-relay
gen=$build/relay_load_gen
for f in "$relay_bin" "$gen"; do [ -x "$f" ] || { echo "missing $f: run scripts/build native" >&2; exit 2; }; done
command -v socat >/dev/null || { echo "socat is missing: run scripts/setup" >&2; exit 2; }
log=$(mktemp /tmp/orv_relay_load.XXXXXX)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; rm -f "$log"; }
trap cleanup EXIT

echo "== orv-relay: $sessions sessions x $members participants, ${seconds}s"
"$relay_bin" --address 127.0.0.1 --direct-port "$direct" --http-port "$http" \
  --max-sessions $((sessions + 10)) 2>"$log" &
relay=$!
pids+=("$relay")
sleep 0.5
"$gen" relay "$direct" "$sessions" "$members" "$seconds"
echo "relay peak memory: $(awk '/VmHWM/ {print $2, $3}' /proc/$relay/status)"
echo "relay log lines about slow readers: $(grep -c 'reads too slowly' "$log" || true)"
kill -TERM "$relay"
wait "$relay" || true

echo "== plain TCP forwarder (socat): $((sessions * members)) writers, ${seconds}s"
"$gen" sink "$sink" $((seconds + 5)) &
sink_pid=$!
pids+=("$sink_pid")
socat TCP-LISTEN:"$forward",bind=127.0.0.1,fork,reuseaddr TCP:127.0.0.1:"$sink" &
pids+=("$!")
sleep 0.5
"$gen" plain "$forward" $((sessions * members)) "$seconds"
wait "$sink_pid" || true
