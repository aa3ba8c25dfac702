#!/usr/bin/env bash
# A service client started with /log: writes the session user log: one line
# for the session, first with the start time, at the end with the end time,
# the duration in whole seconds and both information texts.
#   quoted:  /info:"ticket 7" gives the start text; no end text is asked for,
#            so the end field is empty.
#   dialogs: a bare /info opens the start information dialog at once and
#            /infoend the end one after the master ends the session; the
#            texts are typed with winauto. The end text also reaches the relay
#            as information item 3. Screenshots of both dialogs go to
#            $ORV_BUILD_DIR/screenshots.
#   orv_k_user_log_test.sh quoted|dialogs
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
mode=${1:?usage: orv_k_user_log_test.sh quoted|dialogs}
time_re='"[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}"'
start_caption="Session information"
end_caption="Session information - end of session"
shots=${ORV_BUILD_DIR:-$WINE_WORK}/screenshots

# Types TEXT into the dialog's edit as a user does, photographs the dialog
# and presses OK.
answer_info_dialog() {  # CAPTION TEXT SHOT
  local rect x y w h
  winauto keys --caption "$1" --control 1002 --text "$2" --timeout 60000 >/dev/null ||
    fail "no dialog '$1' to type into"
  for _ in $(seq 1 50); do
    [ "$(winauto read --caption "$1" --control 1002)" = "\"$2\"" ] && break
    sleep 0.1
  done
  [ "$(winauto read --caption "$1" --control 1002)" = "\"$2\"" ] || fail "the text typed did not reach '$1'"
  mkdir -p "$shots"
  screenshot_window "$1" "$WINE_WORK/info.png"
  rect=$(winauto rect --caption "$1" | sed -n 's/^rect //p')
  read -r x y w h <<<"$rect"
  convert "$WINE_WORK/info.png" -crop "${w}x${h}+${x}+${y}" +repage "$shots/$3"
  winauto press --button OK --caption "$1" --timeout 10000 >/dev/null || fail "could not press OK in '$1'"
}

wine_setup
relay_start
master_start 45678
mkdir -p "$WINEPREFIX/drive_c/logs"
orv_install_for_relay
options=' /sid:45678 /server:'"$RELAY_ADDR"' /serviceclient /log:C:\logs'
case $mode in
  quoted) info='ticket 7' end_info='' options+=' /info:"ticket 7"' ;;
  dialogs) info='ticket 8 (typed)' end_info='printer fixed' options+=' /info /infoend' ;;
  *) fail "unknown mode $mode" ;;
esac
wine_start "$build/winauto.exe" launch "$ORV_EXE$options"
session=$WINE_PID
[ "$mode" = quoted ] || answer_info_dialog "$start_caption" "$info" session_info_start.png
peer_wait "ack assign-show" 120 || fail "the client did not take the showing role"

log=
for _ in $(seq 1 100); do
  log=$(ls "$WINEPREFIX"/drive_c/logs/*" userlog.txt" 2>/dev/null | head -n 1 || true)
  [ -n "$log" ] && grep -q '^45678;' "$log" && break
  sleep 0.1
done
[ -n "$log" ] || fail "no user log in C:\\logs"
cat "$log"
grep -Fq ";0;\"$info\";NULL"$'\r' "$log" || fail "the running session's line does not hold the start text"
grep -Eq '^45678;"[^"]*";"[^"]*";"[^"]*";'"$time_re"';NULL;0;"' "$log" ||
  fail "the running session's line does not hold its start time"
sleep 2
if [ "$mode" = quoted ]; then
  master_quits "$session"
else
  touch "$WINE_WORK/seen"
  peer_wait "ack quit-all" 60 || fail "the client did not acknowledge QuitSession"
  answer_info_dialog "$end_caption" "$end_info" session_info_end.png
  close_session_ended
  rc=0
  wine_wait_exit "$session" 60 || rc=$?
  [ "$rc" = 0 ] || fail "the client exited with $rc"
  peer_wait_exit 60 || rc=$?
  [ "$rc" = 0 ] || fail "the master ended with $rc (the client did not leave)"
  grep -q "participant [0-9]* reports item 3: $end_info\$" "$RELAY_LOG" ||
    fail "the relay got no end information: $(grep 'reports item' "$RELAY_LOG")"
  echo "the relay got the end information text"
fi

cat "$log"
[ "$(wc -l <"$log")" = 1 ] || fail "the log should hold one line"
grep -Eq '^45678;"[^"]*";"[^"]*";"[^"]*";'"$time_re;$time_re"';[0-9]+;"' "$log" ||
  fail "the ended session's line does not hold both times"
grep -Fq ";\"$info\";\"$end_info\""$'\r' "$log" || fail "the ended session's line does not hold both texts"
duration=$(cut -d';' -f7 "$log")
[ "$duration" -ge 2 ] && [ "$duration" -lt 120 ] || fail "duration $duration s is not the session's"
echo "PASS"
