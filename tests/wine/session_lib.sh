# Shared by the Wine tests that run a real session: the native orv-relay on a
# loopback address of its own (ports 5000 and 80, as the client expects) and
# orv-peer as the session's master. Source after harness.sh and orv_k_lib.sh.
#
#   relay_start [FLAGS...]      starts orv-relay on a free 127.0.0.X; RELAY_ADDR
#                               is that address, RELAY_DIRECT_PORT and
#                               RELAY_HTTP_PORT its ports (FLAGS may change them:
#                               --direct-port 0 leaves 5000 to nobody), RELAY_LOG
#                               its log; session_stop ends the last one started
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
#   master_quits CLIENT_PID     lets the master end the session; the client must
#                               acknowledge, end with exit code 0 and leave
#   expect_connection_error CLIENT_PID
#                               the client shows the connection error box; OK
#                               is pressed and the client must end with 0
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
ORV_UPDATE_HOSTS=${ORV_UPDATE_HOSTS:-/etc/hosts}
_update_hosts_fd=

relay_start() {
  local relay=$ORV_NATIVE_DIR/orv-relay attempt x log
  [ -x "$relay" ] || fail "$relay missing: build the native tree first (scripts/build native)"
  for attempt in 1 2 3 4 5 6 7 8; do
    x=$((RANDOM % 240 + 10))
    log=$WINE_WORK/relay-$x.log
    "$relay" --address "127.0.0.$x" --direct-port 5000 --http-port 80 "$@" 2>"$log" &
    RELAY_PID=$!
    for _ in $(seq 1 50); do
      if grep -q "listening on" "$log" 2>/dev/null; then
        RELAY_ADDR=127.0.0.$x
        RELAY_LOG=$log
        RELAY_DIRECT_PORT=$(sed -n 's/.* listening on [0-9.]*, direct port \([0-9]*\),.*/\1/p' "$log" | head -n 1)
        RELAY_HTTP_PORT=$(sed -n 's/.* listening on .*, HTTP port \([0-9]*\).*/\1/p' "$log" | head -n 1)
        return 0
      fi
      kill -0 "$RELAY_PID" 2>/dev/null || break
      sleep 0.1
    done
    kill "$RELAY_PID" 2>/dev/null || true
    wait "$RELAY_PID" 2>/dev/null || true
  done
  fail "orv-relay did not start: $(cat "$log" 2>/dev/null)"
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

master_quits() {  # CLIENT_PID
  local rc=0
  touch "$WINE_WORK/seen"
  peer_wait "ack quit-all" 60 || fail "the client did not acknowledge QuitSession"
  wine_wait_exit "$1" 60 || rc=$?
  [ "$rc" = 0 ] || fail "the client exited with $rc"
  peer_wait_exit 60 || rc=$?
  [ "$rc" = 0 ] || fail "the master ended with $rc (the client did not leave)"
}

expect_connection_error() {  # CLIENT_PID
  local got rc=0
  got=$(winauto text --caption "Orvalo 2.34" --timeout 60000) || fail "no connection error box"
  case $got in
    "Connection could not be established. Please check your internet connection and software firewall"\
" blacklist, or send file c:\\transfer.log to support."*) ;;
    *) fail "box says '$got', expected CONNERR" ;;
  esac
  winauto press --button OK --caption "Orvalo 2.34" --timeout 10000 >/dev/null || fail "could not press OK"
  wine_wait_exit "$1" 30 || rc=$?
  [ "$rc" = 0 ] || fail "exited with $rc after the connection error"
}

session_stop() {
  local pid
  for pid in "$PEER_PID" "$RELAY_PID"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  PEER_PID=
  RELAY_PID=
}

orv_install_for_relay() {  # [ADDR]
  local brand=${ORV_BRAND:-$ORV_NATIVE_DIR/orv-brand} copy=$WINE_WORK/orv_k_relay.exe
  [ -x "$brand" ] || fail "$brand missing: build the native tree first (scripts/build native)"
  printf 'servername1=%s\r\n' "${1:-$RELAY_ADDR}" >"$WINE_WORK/relay_settings.txt"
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
