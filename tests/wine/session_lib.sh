# Shared by the Wine tests that run a real session: the native orv-relay on a
# loopback address of its own (ports 5000 and 80, as the client expects) and
# orv-peer as the session's master. Source after harness.sh and orv_k_lib.sh.
#
#   relay_start [FLAGS...]      starts orv-relay on a free 127.0.0.X; RELAY_ADDR
#                               is that address, RELAY_DIRECT_PORT and
#                               RELAY_HTTP_PORT its ports (FLAGS may change them:
#                               --direct-port 0 leaves 5000 to nobody), RELAY_LOG
#                               its log; session_stop ends the last one started
#   relay_start_free_ports [FLAGS...]
#                               the same on 127.0.0.1, with a direct and an HTTP
#                               port that the relay picks (for test programs
#                               that are told the ports, unlike orv_k.exe)
#   relay_run_program PROG.exe [ARGS...]
#                               installs a test program into C:\orv (so that its
#                               own path is a plain Windows path) and runs it;
#                               prints the relay's log when it fails and returns
#                               the program's exit code
#   orv_install_for_relay [ADDR]
#                               installs a copy of orv_k.exe branded with ADDR
#                               (default: the relay's) as its fixed relay server,
#                               so that it fetches no server list; ORV_EXE is its
#                               Windows path
#   update_hosts_claim ADDR1 ADDR2 ADDR3
#                               points the update host's three mirror names at
#                               the addresses, for this test alone: other tests
#                               that claim them wait (release with
#                               update_hosts_release; also done at exit)
#   peer_start ARGS...          starts orv-peer against the relay's direct port
#                               (its output in PEER_LOG); PEER_PID is its pid
#   master_start NUMBER         starts orv-peer as the master of a new session
#                               NUMBER: it assigns the showing role to the
#                               client that joins and, once master_quits is
#                               called, ends the session with QuitSession
#   master_quits CLIENT_PID     lets the master end the session (the master of
#                               master_start, or any whose script goes on to
#                               quit-all and wait-left); the client must
#                               acknowledge, end with exit code 0 and leave
#   expect_connection_error CLIENT_PID [dialog]
#                               the client shows the connection error box; OK
#                               is pressed and the client must end with 0 (with
#                               "dialog": the session-number dialog takes over
#                               after the box, and its Cancel ends the client)
#   proxy_start [USER PASSWORD] starts tinyproxy on the relay's address, port 3128
#                               (with basic authentication when given); its log
#                               is PROXY_LOG, its pid PROXY_PID
#   share_desktop_agree         presses Yes in the showing side's share-desktop
#                               warning (nothing of the screen leaves before)
#   peer_wait TEXT SECONDS      waits for a line of the peer that contains TEXT
#   peer_wait_exit SECONDS      waits for the peer's end and returns its status
#   session_stop                ends the peer and the relay (also done at exit)
#
# The native programs come from ORV_NATIVE_DIR (default: the source tree's
# build/native, which scripts/build builds before the Windows trees).

: "${ORV_NATIVE_DIR:=${ORV_SOURCE_DIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}/build/native}"
RELAY_ADDR=
RELAY_DIRECT_PORT=5000
RELAY_HTTP_PORT=80
RELAY_LOG=
RELAY_PID=
PEER_PID=
PEER_LOG=
PROXY_PID=
PROXY_LOG=
ORV_UPDATE_HOSTS=${ORV_UPDATE_HOSTS:-/etc/hosts}
_update_hosts_fd=

_relay_present() {
  [ -x "$ORV_NATIVE_DIR/orv-relay" ] ||
    fail "$ORV_NATIVE_DIR/orv-relay missing: build the native tree first (scripts/build native)"
}

# Waits until the relay RELAY_PID says in LOG that it listens, then sets
# RELAY_ADDR, RELAY_LOG and the two ports from that line; fails (status 1)
# when the relay ended first or after TENTHS tenths of a second.
_relay_await_listening() {  # ADDR LOG TENTHS
  local log=$2
  for _ in $(seq 1 "$3"); do
    if grep -q "listening on" "$log" 2>/dev/null; then
      RELAY_ADDR=$1
      RELAY_LOG=$log
      RELAY_DIRECT_PORT=$(sed -n 's/.* listening on [0-9.]*, direct port \([0-9]*\),.*/\1/p' "$log" | head -n 1)
      RELAY_HTTP_PORT=$(sed -n 's/.* listening on .*, HTTP port \([0-9]*\).*/\1/p' "$log" | head -n 1)
      return 0
    fi
    kill -0 "$RELAY_PID" 2>/dev/null || return 1
    sleep 0.1
  done
  return 1
}

relay_start() {
  local attempt x log
  _relay_present
  for attempt in 1 2 3 4 5 6 7 8; do
    x=$((RANDOM % 240 + 10))
    log=$WINE_WORK/relay-$x.log
    "$ORV_NATIVE_DIR/orv-relay" --address "127.0.0.$x" --direct-port 5000 --http-port 80 "$@" 2>"$log" &
    RELAY_PID=$!
    _relay_await_listening "127.0.0.$x" "$log" 50 && return 0
    kill "$RELAY_PID" 2>/dev/null || true
    wait "$RELAY_PID" 2>/dev/null || true
  done
  fail "orv-relay did not start: $(cat "$log" 2>/dev/null)"
}

relay_start_free_ports() {
  local log=$WINE_WORK/relay.log
  _relay_present
  "$ORV_NATIVE_DIR/orv-relay" --address 127.0.0.1 --direct-port 0 --http-port 0 "$@" 2>"$log" &
  RELAY_PID=$!
  _relay_await_listening 127.0.0.1 "$log" 100 || fail "orv-relay did not start: $(cat "$log" 2>/dev/null)"
}

relay_run_program() {  # PROG.exe [ARGS...]
  local program rc=0
  program=$(wine_install "$1")
  shift
  wine_run "$program" "$@" || rc=$?
  if [ "$rc" != 0 ]; then
    echo "--- relay ---" >&2
    cat "$RELAY_LOG" >&2
  fi
  return "$rc"
}

# The session bar's children as winauto lists them: "ID hidden" or "ID shown".
bar_children() {
  winauto list | sed -n '/class="OrvSessionBar"/,/^window/p' |
    sed -n 's/^  child \([0-9]*\) .*/\1 &/p' | awk '{print $1, ($NF == "hidden" ? "hidden" : "shown")}'
}

peer_start() {
  local peer=$ORV_NATIVE_DIR/orv-peer
  [ -x "$peer" ] || fail "$peer missing: build the native tree first (scripts/build native)"
  PEER_LOG=$WINE_WORK/peer.log
  : >"$PEER_LOG"
  "$peer" --relay "$RELAY_ADDR" --port "$RELAY_DIRECT_PORT" "$@" >"$PEER_LOG" 2>&1 &
  PEER_PID=$!
}

peer_wait() {  # TEXT SECONDS
  local deadline=$((SECONDS + $2))
  until grep -qF -- "$1" "$PEER_LOG" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || { echo "--- peer ---" >&2; cat "$PEER_LOG" >&2; return 1; }
    sleep 0.1
  done
}

peer_wait_exit() {  # SECONDS
  local deadline=$((SECONDS + $1)) rc=0
  while kill -0 "$PEER_PID" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || return 124
    sleep 0.1
  done
  wait "$PEER_PID" || rc=$?
  PEER_PID=
  return "$rc"
}

master_start() {  # NUMBER
  rm -f "$WINE_WORK/seen"
  peer_start --create "$1" --name Master --step "wait-members 1 120" --step "assign-show newest" \
    --step "wait-file $WINE_WORK/seen 120" --step "quit-all" --step "wait-left 60"
}

master_quits() {  # CLIENT_PID [GO_FILE: the file the master's script waits for, default "seen"]
  local rc=0
  touch "$WINE_WORK/${2:-seen}"
  peer_wait "ack quit-all" 60 || fail "the client did not acknowledge QuitSession"
  close_session_ended
  wine_wait_exit "$1" 60 || rc=$?
  [ "$rc" = 0 ] || fail "the client exited with $rc"
  peer_wait_exit 60 || rc=$?
  [ "$rc" = 0 ] || fail "the master ended with $rc (the client did not leave)"
}

# The client, holding the master right, ends a session of two: its Exit
# (pressed with the winauto arguments given) asks nothing and tells the
# peer to quit; both end cleanly.
client_ends_session() {  # CLIENT_PID WINAUTO_PRESS_ARGS...
  local rc=0 client=$1
  shift
  winauto press "$@" --timeout 20000 >/dev/null || fail "could not press the client's Exit"
  peer_wait "loop-end 3" 60 || fail "the peer was not told the session ended"
  close_session_ended
  wine_wait_exit "$client" 60 || rc=$?
  [ "$rc" = 0 ] || fail "the client exited with $rc"
  peer_wait_exit 60 || rc=$?
  [ "$rc" = 0 ] || fail "the peer ended with $rc"
}

share_desktop_agree() {
  winauto press --button Yes --caption "Share this desktop" --timeout 60000 >/dev/null ||
    fail "could not agree to share in the share-desktop warning"
}

expect_connection_error() {  # CLIENT_PID [dialog]
  local got rc=0
  got=$(winauto text --caption "Orvalo 2.34" --timeout 60000) || fail "no connection error box"
  case $got in
    "Connection could not be established. Please check your internet connection and software firewall"\
" blacklist, or send file c:\\transfer.log to support."*) ;;
    *) fail "box says '$got', expected CONNERR" ;;
  esac
  winauto press --button OK --caption "Orvalo 2.34" --timeout 10000 >/dev/null || fail "could not press OK"
  if [ "${2:-}" = dialog ]; then
    winauto press --control 2 --caption "Orvalo 2.34 - Connect" --timeout 60000 >/dev/null ||
      fail "no session-number dialog after the connection error"
  fi
  wine_wait_exit "$1" 30 || rc=$?
  [ "$rc" = 0 ] || fail "exited with $rc after the connection error"
}

session_stop() {
  local pid
  for pid in "$PEER_PID" "$RELAY_PID" "$PROXY_PID"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  PEER_PID=
  RELAY_PID=
  PROXY_PID=
}

proxy_start() {  # [USER PASSWORD]
  command -v tinyproxy >/dev/null || fail "tinyproxy missing (scripts/setup installs it)"
  PROXY_LOG=$WINE_WORK/proxy.log
  {
    printf '%s\n' "User tinyproxy" "Group tinyproxy" "Listen $RELAY_ADDR" "Port 3128" "Timeout 120" \
      "MaxClients 32" "Allow 127.0.0.0/8" "DisableViaHeader Yes" "LogLevel Info"
    if [ $# -ge 2 ]; then printf 'BasicAuth %s %s\n' "$1" "$2"; fi
  } >"$WINE_WORK/tinyproxy.conf"
  tinyproxy -d -c "$WINE_WORK/tinyproxy.conf" >"$PROXY_LOG" 2>&1 &
  PROXY_PID=$!
  for _ in $(seq 1 50); do
    grep -q "Accepting connections" "$PROXY_LOG" && return 0
    kill -0 "$PROXY_PID" 2>/dev/null || break
    sleep 0.1
  done
  fail "tinyproxy did not start: $(cat "$PROXY_LOG")"
}

orv_install_for_relay() {  # [ADDR]
  local brand=${ORV_BRAND:-$ORV_NATIVE_DIR/orv-brand} copy=$WINE_WORK/orv_k_relay.exe
  [ -x "$brand" ] || fail "$brand missing: build the native tree first (scripts/build native)"
  printf 'servername1=%s\r\n' "${1:-$RELAY_ADDR}" >"$WINE_WORK/relay_settings.txt"
  # ORV_EXTRA_SETTINGS: more "key=value" lines (CR LF each) for the copy.
  printf '%s' "${ORV_EXTRA_SETTINGS:-}" >>"$WINE_WORK/relay_settings.txt"
  "$brand" brand "$build/orv_k.exe" "$copy" --settings "$WINE_WORK/relay_settings.txt" >/dev/null ||
    fail "orv-brand could not brand a copy for the relay"
  ORV_EXE=$(wine_install "$copy" 'C:\orv')
  export ORVALO_TRACE='C:\orv\trace.log'
}

# The lines carry a mark of their own, so that release removes exactly them;
# whoever holds the lock owns every marked line, so a claim first drops those
# a killed test left behind. The file is rewritten in place (it may be a mount
# point that cannot be replaced).
_update_hosts_drop() {  # MARK
  local kept
  kept=$(grep -vF "$1" "$ORV_UPDATE_HOSTS" || true)
  printf '%s\n' "$kept" >"$ORV_UPDATE_HOSTS"
}

update_hosts_claim() {  # ADDR1 ADDR2 ADDR3
  local lock=${TMPDIR:-/tmp}/orv-update-hosts.lock mirror=1 addr
  exec {_update_hosts_fd}>"$lock"
  flock "$_update_hosts_fd"
  _update_hosts_drop "# orv-wine-test "
  for addr in "$@"; do
    printf '%s update%s.orvalo.net # orv-wine-test %s\n' "$addr" "$mirror" "$$" >>"$ORV_UPDATE_HOSTS"
    mirror=$((mirror + 1))
  done
}

update_hosts_release() {
  [ -n "$_update_hosts_fd" ] || return 0
  _update_hosts_drop "# orv-wine-test $$"
  flock -u "$_update_hosts_fd"
  exec {_update_hosts_fd}>&-
  _update_hosts_fd=
}

wine_test_cleanup() {
  update_hosts_release
  session_stop
  if [ -n "$PEER_LOG" ] && [ -f "$PEER_LOG" ] && [ "${ORV_SHOW_PEER_LOG:-0}" = 1 ]; then cat "$PEER_LOG" >&2; fi
}
