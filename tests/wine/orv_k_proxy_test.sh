#!/usr/bin/env bash
# orv_k.exe reaches its relay through the user's proxy: tinyproxy on loopback
# with basic authentication, named in the prefix's Internet Settings (which
# WinINet's preconfigured settings read). The relay's direct port is closed to
# the client, so everything goes over HTTP, through the proxy.
# - Without credentials the proxy answers 407: exactly one credentials dialog
#   appears ("Passwort erforderlich"); the user name and password typed into
#   it carry the whole session.
# - With /httpauth:user:password no dialog appears at all.
# In both runs the proxy's log shows the tunnel's requests, and the client
# takes its role from orv-peer and acknowledges the master's QuitSession.
#   orv_k_proxy_test.sh
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"

readonly user=orvuser password=Pr0xy-s3cret dialog="Passwort erforderlich"

no_dialog_for() {  # MS
  ! winauto wait --caption "$dialog" --timeout "$1" >/dev/null 2>&1
}

# One session: the master assigns the showing role, then ends it.
run_session() {  # SESSION_ARGS...
  local requests
  requests=$(grep -c "Request (file descriptor" "$PROXY_LOG" || true)
  master_start 12345
  wine_start "$ORV_EXE" /sid:12345 /username:tester "$@"
  session=$WINE_PID
  if [ $# = 0 ]; then
    winauto type --caption "$dialog" --control 1001 --text "$user" --timeout 60000 >/dev/null ||
      fail "no credentials dialog"
    winauto type --caption "$dialog" --control 1002 --text "$password" >/dev/null || fail "no password field"
    winauto press --caption "$dialog" --button Login >/dev/null || fail "could not press Login"
  fi
  peer_wait "event 1 tester" 120 || fail "the master did not see the client join"
  peer_wait "ack assign-show" 60 || fail "the client did not acknowledge its role"
  no_dialog_for 3000 || fail "a second credentials dialog appeared"
  master_quits "$session"
  [ "$(grep -c "Request (file descriptor" "$PROXY_LOG")" -gt "$requests" ] || fail "nothing went through the proxy"
  grep -qF "GET http://$RELAY_ADDR:80/req?" "$PROXY_LOG" || fail "the proxy saw no frame stream request"
}

wine_setup
relay_start --direct-port 0
proxy_start "$user" "$password"
settings='HKCU\Software\Microsoft\Windows\CurrentVersion\Internet Settings'
wine_run reg add "$settings" /v ProxyEnable /t REG_DWORD /d 1 /f >/dev/null
wine_run reg add "$settings" /v ProxyServer /t REG_SZ /d "$RELAY_ADDR:3128" /f >/dev/null
orv_install_for_relay

run_session
trace_in_order "session: joined" "session: showing loop" "session: ended" || fail "the first session did not run"
rm -f "$(orv_trace_path)"
run_session "/httpauth:$user:$password"
trace_in_order "session: joined" "session: showing loop" "session: ended" || fail "the second session did not run"
grep -qF "$password" "$(orv_trace_path)" && fail "the password is in the trace"
echo "PASS"
