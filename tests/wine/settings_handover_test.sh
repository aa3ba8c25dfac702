#!/usr/bin/env bash
# The settings hand-over between two processes, as the self-update does it:
# handover_fixture.exe, branded with items by orv-brand, publishes its text
# and logos and starts an unbranded orv_k.exe with "/pid:"; orv_k takes them
# over (the same sizes and checksums arrive), signals the fixture, and runs
# under the handed-over name. ORV_BRAND names the native orv-brand.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"

brand=${ORV_BRAND:?ORV_BRAND must name orv-brand}
[ -x "$brand" ] || { echo "FAIL: $brand missing: build the native tree first (scripts/build native)" >&2; exit 1; }

wine_setup
# The handed-over relay host is where the child finds its session.
relay_start
peer_start --create 12345 --step "wait-members 1 120" --step "assign-show newest" --step "wait-left 120"
printf 'appname=Handed Over\r\nservername1=%s\r\nendmsg=See you$CRsoon\r\n' "$RELAY_ADDR" >"$WINE_WORK/handed.txt"
convert -size 150x110 gradient:navy-gold -type TrueColor "BMP3:$WINE_WORK/logo.bmp"
convert -size 145x33 gradient:white-teal -type TrueColor "BMP3:$WINE_WORK/small.bmp"
fixture=$WINE_WORK/handover_fixture.exe
"$brand" brand "$build/handover_fixture.exe" "$fixture" --append --settings "$WINE_WORK/handed.txt" \
  --logo "$WINE_WORK/logo.bmp" --small-logo "$WINE_WORK/small.bmp" || fail "orv-brand could not brand the fixture"

orv_install
parent=$(wine_install "$fixture")
wine_start "$parent" "$ORV_EXE" /sid:12345 >"$WINE_WORK/parent.out"
parent_pid=$WINE_PID
rc=0
wine_wait_exit "$parent_pid" 120 || rc=$?
# The console program writes CR LF.
tr -d '\r' <"$WINE_WORK/parent.out" >"$WINE_WORK/parent.txt"
cat "$WINE_WORK/parent.txt"
[ "$rc" = 0 ] || fail "the parent ended with $rc"
grep -qx "child took the settings" "$WINE_WORK/parent.txt" || fail "the child did not signal"

piece() { sed -n "s/^$1: //p" "$WINE_WORK/parent.txt"; }
# What a file's bytes give: its size and CRC-32 (gzip's trailer carries it).
describe() { echo "$(stat -c %s "$1") bytes, crc32 $(gzip -c "$1" | tail -c 8 | head -c 4 | od -An -tx4 | tr -d ' ')"; }
text=$(piece text)
logo=$(piece logo)
small=$(piece "small logo")
"$brand" settings "$fixture" >"$WINE_WORK/item.txt" || fail "orv-brand could not read the fixture"
grep -q "^appname=Handed Over" "$WINE_WORK/item.txt" || fail "the fixture's item is not the text given"
[ "$text" = "$(describe "$WINE_WORK/item.txt")" ] || fail "the parent published '$text', not its item"
[ "$logo" = "$(describe "$WINE_WORK/logo.bmp")" ] || fail "the parent published the logo '$logo', not its item"
[ "$small" = "$(describe "$WINE_WORK/small.bmp")" ] || fail "the parent published the small logo '$small'"
trace_has ": text $text; logo $logo; small logo $small" || fail "the pieces did not arrive unchanged"
winauto wait --caption "Handed Over 2.34" --timeout 60000 >/dev/null || fail "no window under the handed-over name"
trace_has "settings: text source: handed over by the parent" || fail "the handed-over text was not used"
trace_has "relay hosts $RELAY_ADDR and $RELAY_ADDR" || fail "the handed-over relay host is not used"
trace_has "session: joined" || fail "the child did not join the session on the handed-over relay"

wine_run "$ORV_EXE" /terminate
# The session-ended window shows the handed-over end message.
ended=
for _ in $(seq 1 60); do
  ended=$(winauto text --caption "Handed Over 2.34" --timeout 1000 || true)
  grep -q "^See you" <<<"$ended" && break
  sleep 0.5
done
grep -q "^See you" <<<"$ended" || fail "the session-ended window does not show the handed-over end message: $ended"
close_session_ended "Handed Over 2.34"
for ((i = 0; i < 300; i++)); do
  trace_has "session: ended" && break
  sleep 0.1
done
trace_has "session: ended" || fail "the child did not end on /terminate"
echo "PASS"
