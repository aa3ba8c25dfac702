#!/usr/bin/env bash
# A service client started with /log: and /info: writes the session user log:
# one line for the session, first with the start time, at the end with the end
# time, the duration in whole seconds and both information texts (the end
# text is empty: no end information was asked for).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
time_re='"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"'

wine_setup
relay_start
master_start 45678
mkdir -p "$WINEPREFIX/drive_c/logs"
orv_install_for_relay
wine_start "$build/winauto.exe" launch "$ORV_EXE"' /sid:45678 /server:'"$RELAY_ADDR"' /serviceclient /log:C:\logs /info:"ticket 7"'
session=$WINE_PID
peer_wait "ack assign-show" 120 || fail "the client did not take the showing role"

log=
for _ in $(seq 1 100); do
  log=$(ls "$WINEPREFIX"/drive_c/logs/*" userlog.txt" 2>/dev/null | head -n 1 || true)
  [ -n "$log" ] && grep -q '^45678;' "$log" && break
  sleep 0.1
done
[ -n "$log" ] || fail "no user log in C:\\logs"
cat "$log"
grep -Eq '^45678;"[^"]*";"[^"]*";"[^"]*";'"$time_re"';NULL;0;"ticket 7";NULL'$'\r''$' "$log" ||
  fail "the running session's line does not hold its start time"
sleep 2
master_quits "$session"

cat "$log"
[ "$(wc -l <"$log")" = 1 ] || fail "the log should hold one line"
grep -Eq '^45678;"[^"]*";"[^"]*";"[^"]*";'"$time_re;$time_re"';[0-9]+;"ticket 7";""'$'\r''$' "$log" ||
  fail "the ended session's line is not complete"
duration=$(cut -d';' -f7 "$log")
[ "$duration" -ge 2 ] && [ "$duration" -lt 120 ] || fail "duration $duration s is not the session's"
echo "PASS"
