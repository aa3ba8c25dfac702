#!/usr/bin/env bash
# Clipboard sharing between orv_k.exe and orv-peer (the session's master):
#   - a text copied on orv_k's display (winauto clip) arrives once at the peer;
#     copying it again sends nothing;
#   - a text the peer sends lands in orv_k's clipboard (read back with winauto)
#     and is not sent back;
#   - a 10 MB text goes each way intact (size and crc32 at both ends).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
source "$(dirname "${BASH_SOURCE[0]}")/orv_k_lib.sh"
source "$(dirname "${BASH_SOURCE[0]}")/session_lib.sh"
session_number=23564
big=10485760

crc32_of() { python3 -c 'import sys, zlib; print("%08x" % zlib.crc32(open(sys.argv[1], "rb").read()))' "$1"; }
# Printable text without zero bytes (a zero would end the clipboard's text).
make_text() {  # FILE SEED
  python3 -c 'import random, sys
alphabet = bytes(range(32, 127)) + b"\r\n"
table = bytes(alphabet[i % len(alphabet)] for i in range(256))
open(sys.argv[1], "wb").write(random.Random(int(sys.argv[2])).randbytes(int(sys.argv[3])).translate(table))' "$1" "$2" "$big"
}
peer_clipboard_lines() { grep -c "^message 64 .*$1" "$PEER_LOG" || true; }

wine_setup
relay_start
make_text "$WINE_WORK/big_windows.txt" 1
make_text "$WINE_WORK/big_peer.txt" 2
crc_windows=$(crc32_of "$WINE_WORK/big_windows.txt")
crc_peer=$(crc32_of "$WINE_WORK/big_peer.txt")

peer_start --create "$session_number" --name Master --step "wait-members 1 120" --step "assign-show newest" \
  --step "wait-file $WINE_WORK/go-text 120" --step "clip hello-from-the-master" \
  --step "wait-file $WINE_WORK/go-big 120" --step "clip-file $WINE_WORK/big_peer.txt" \
  --step "wait-file $WINE_WORK/seen 300" --step "quit-all" --step "wait-left 60"
orv_install_for_relay
wine_start "$ORV_EXE" "/sid:$session_number" "/server:$RELAY_ADDR" /username:sharer
session=$WINE_PID
peer_wait "ack assign-show" 120 || fail "the client did not take the showing role"
share_desktop_agree
trace_wait "clipboard: sharing started" 60 || fail "clipboard sharing did not start"
if winauto list | grep -qF "Orvalo Clipboard Window"; then fail "the clipboard window is visible"; fi

# Windows to the peer, once.
winauto clip --text "copied on Windows" >/dev/null || fail "could not fill the clipboard"
peer_wait "clipboard 17 bytes, crc32 $(printf 'copied on Windows' | python3 -c 'import sys, zlib; print("%08x" % zlib.crc32(sys.stdin.buffer.read()))') text copied on Windows" 60 ||
  fail "the copied text did not reach the peer"
winauto clip --text "copied on Windows" >/dev/null || fail "could not fill the clipboard again"
trace_wait "clipboard: same text, not sent (17 bytes)" 30 || fail "the same text again was not recognised"
echo "a text copied on Windows reached the peer"

# The peer to Windows, not sent back.
touch "$WINE_WORK/go-text"
trace_wait "clipboard: received 21 bytes, put into the clipboard" 60 || fail "the peer's text was not put into the clipboard"
trace_wait "clipboard: same text, not sent (21 bytes)" 30 || fail "the received text's own change was not recognised"
got=$(winauto clipboard | tr -d '\r')
grep -qxF 'clipboard text "hello-from-the-master"' <<<"$got" || fail "the clipboard holds '$got'"
echo "the peer's text is in the Windows clipboard"

# 10 MB from Windows to the peer.
big_windows=$(wine_install "$WINE_WORK/big_windows.txt")
winauto clip --file "$big_windows" >/dev/null || fail "could not put 10 MB into the clipboard"
peer_wait "clipboard $big bytes, crc32 $crc_windows" 180 || fail "the 10 MB text did not reach the peer intact"
echo "10 MB from Windows arrived intact (crc32 $crc_windows)"

# 10 MB from the peer to Windows.
touch "$WINE_WORK/go-big"
peer_wait "sent clipboard $big bytes, crc32 $crc_peer" 60 || fail "the peer did not send its 10 MB text"
trace_wait "clipboard: received $big bytes, put into the clipboard" 180 || fail "the peer's 10 MB text was not put into the clipboard"
trace_wait "clipboard: same text, not sent ($big bytes)" 60 || fail "the received 10 MB text's own change was not recognised"
got=$(winauto clipboard | tr -d '\r')
grep -qxF "clipboard $big bytes, crc32 $crc_peer" <<<"$got" || fail "the clipboard holds '$got' after the 10 MB text"
echo "10 MB from the peer arrived intact (crc32 $crc_peer)"

# Nothing came back from Windows: one message per text the Windows side copied.
[ "$(peer_clipboard_lines 'text copied on Windows')" = 1 ] || fail "the copied text reached the peer more than once"
[ "$(peer_clipboard_lines 'hello-from-the-master')" = 0 ] || fail "the peer's text was sent back"
[ "$(peer_clipboard_lines "crc32 $crc_peer")" = 0 ] || fail "the peer's 10 MB text was sent back"
[ "$(grep -c '^message 64 ' "$PEER_LOG")" = 2 ] || fail "the peer got $(grep -c '^message 64 ' "$PEER_LOG") clipboard messages, expected 2"

master_quits "$session"
trace_has "clipboard: sharing stopped" || fail "clipboard sharing did not stop at the end"
echo "PASS"
