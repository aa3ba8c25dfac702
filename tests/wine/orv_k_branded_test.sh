#!/usr/bin/env bash
# A copy of orv_k.exe branded by orv-brand, first in place (the built-in
# settings block), then with an appended item on top:
# - in place: the product name is in the box that names the application and
#   in the session window's caption, the user name comes from the settings,
#   the fixed relay server of the settings is the one joined (the test's
#   orv-relay) and a "/pid:" of a process that published nothing changes
#   nothing;
#   the session-ended window shows the copy's end message and, as its web
#   address is not the provider's, the "Powered by" link (screenshot in
#   $ORV_BUILD_DIR/screenshots);
# - appended: the item's text counts instead of the block's, as a whole; with
#   the standard web address the window has no "Powered by" link.
# ORV_BRAND names the native orv-brand.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"

brand=${ORV_BRAND:?ORV_BRAND must name orv-brand}
[ -x "$brand" ] || { echo "FAIL: $brand missing: build the native tree first (scripts/build native)" >&2; exit 1; }

expect_box() {  # CAPTION TEXT BUTTON
  local got
  got=$(winauto text --caption "$1" --timeout 60000) || fail "no box captioned '$1'"
  [ "$got" = "$2" ] || fail "box says '$got', expected '$2'"
  winauto press --button "$3" --caption "$1" --timeout 10000 >/dev/null || fail "could not press $3"
}

# The session-ended window of CAPTION: its end message is ENDMSG, and the
# "Powered by" link is there (yes) or not (no).
expect_session_ended() {  # CAPTION ENDMSG yes|no [SHOT]
  local ended= rect x y w h links
  for _ in $(seq 1 60); do
    ended=$(winauto text --caption "$1" --timeout 1000 || true)
    grep -qxF "$2" <<<"$ended" && break
    sleep 0.5
  done
  grep -qxF "$2" <<<"$ended" || fail "the session-ended window does not say '$2': $ended"
  links=$(winauto list | grep -c '^  child 1101 .*text="Powered by Orvalo"' || true)
  [ "$links" = "$([ "$3" = yes ] && echo 1 || echo 0)" ] || fail "expected the Powered by link: $3, found $links"
  [ -n "${4:-}" ] || return 0
  mkdir -p "$build/screenshots"
  screenshot_window "$1" "$WINE_WORK/ended.png"
  rect=$(winauto rect --caption "$1" | sed -n 's/^rect //p')
  read -r x y w h <<<"$rect"
  convert "$WINE_WORK/ended.png" -crop "${w}x${h}+${x}+${y}" +repage "$build/screenshots/$4"
}

stop_session() {  # PID CAPTION ENDMSG yes|no [SHOT]
  local rc=0
  wine_run "$ORV_EXE" /terminate
  expect_session_ended "$2" "$3" "$4" "${5:-}"
  close_session_ended "$2"
  wine_wait_exit "$1" 30 || rc=$?
  [ "$rc" = 0 ] || fail "exited with $rc"
  rc=0
  peer_wait_exit 60 || rc=$?
  [ "$rc" = 0 ] || fail "the master did not see the client leave ($rc)"
}

master() { peer_start --create 14711 --step "wait-members 1 120" --step "assign-show newest" --step "wait-left 120"; }

wine_setup
relay_start
master
copy=$WINE_WORK/orv_k.exe
printf 'appname = Acme Help // the provider'\''s name\nservername1=%s\nusername=acme-user\n%s\n%s\n' "$RELAY_ADDR" \
  'endmsg=Thank you for calling Acme.' 'url=help.acme.example' >"$WINE_WORK/acme.txt"
"$brand" brand "$build/orv_k.exe" "$copy" --settings "$WINE_WORK/acme.txt" || fail "orv-brand could not brand"
[ "$(stat -c %s "$copy")" = "$(stat -c %s "$build/orv_k.exe")" ] || fail "branding in place changed the size"
block=$("$brand" settings "$copy") || fail "orv-brand could not read the copy"
grep -q '^appname = Acme Help' <<<"$block" || fail "the block does not hold the text"

ORV_EXE=$(wine_install "$copy")
export ORVALO_TRACE='C:\orv\trace.log'
export WINEDLLOVERRIDES="$WINEDLLOVERRIDES;riched32="
wine_start "$build/winauto.exe" launch "$ORV_EXE"' /sid:14711 /pid:4242 /serviceclient /record:"C:\no such dir"'
session=$WINE_PID
# This one box names the product itself, whatever the branding.
expect_box "Orvalo" "Failed to load richedit control." OK
expect_box "Acme Help 2.34" 'Record directory "C:\no such dir\" doesn'"'"'t specify a valid directory.' OK
winauto wait --caption "Acme Help 2.34" --timeout 60000 >/dev/null || fail "no session bar captioned Acme Help 2.34"
peer_wait "event 1 acme-user" 60 || fail "the client did not join under the user name of the settings"
trace_has "settings: process 4242 handed nothing over" || fail "no word on the missing parent"
trace_has "settings: text source: built-in block" || fail "the settings did not come from the block"
trace_has "application name \"Acme Help\"; relay hosts $RELAY_ADDR and $RELAY_ADDR, fixed relay server" ||
  fail "the relay host of the settings is not used"
trace_has "session: joined" || fail "the session on the relay of the settings was not joined"
stop_session "$session" "Acme Help 2.34" "Thank you for calling Acme." yes session_ended_branded.png

printf 'appname=Second Brand\r\n' >"$WINE_WORK/second.txt"
"$brand" brand "$copy" "$copy" --append --settings "$WINE_WORK/second.txt" || fail "orv-brand could not append"
listing=$("$brand" list "$copy") || fail "orv-brand could not list the copy"
grep -q "item ORVSETTINGSTEXT: 40 bytes" <<<"$listing" || fail "the item is not listed: $listing"
rm -f "$(orv_trace_path)"
ORV_EXE=$(wine_install "$copy")
master
# Without a fixed relay the copy fetches the server list first: the relay's
# own (its address for every session) stands in for the update host.
update_hosts_claim "$RELAY_ADDR" "$RELAY_ADDR" "$RELAY_ADDR"
wine_start "$ORV_EXE" /sid:14711 "/server:$RELAY_ADDR"
session=$WINE_PID
expect_box "Orvalo" "Failed to load richedit control." OK
winauto wait --caption "Second Brand 2.34" --timeout 60000 >/dev/null || fail "no window captioned Second Brand 2.34"
update_hosts_release
trace_has "network: server list of mirror" || fail "no server list was fetched"
trace_has "session: showing loop" || fail "the session did not reach its loop"
trace_has "settings: text source: program-file item (40 bytes" || fail "the item did not count"
trace_has "relay hosts relay1.orvalo.net and relay2.orvalo.net, server list wanted" ||
  fail "the block's relay host leaked into the item's settings"
stop_session "$session" "Second Brand 2.34" "Click 'Close' button to terminate the program." no
echo "PASS"
