#!/usr/bin/env bash
# Checks that the shipped program is a 32-bit Windows GUI program that needs
# nothing but DLLs every Windows has: no compiler runtime, no zlib DLL.
#   link_check.sh PATH/orv_k.exe      (OBJDUMP overrides the objdump to use)
set -euo pipefail
if [ $# -ne 1 ]; then
  echo "usage: link_check.sh PROGRAM.exe" >&2
  exit 2
fi
exe=$1
objdump=${OBJDUMP:-i686-w64-mingw32-objdump}
allowed=(KERNEL32 USER32 GDI32 ADVAPI32 SHELL32 OLE32 OLEAUT32 COMCTL32 COMDLG32 WS2_32
  WININET MSVCRT SHLWAPI VERSION MSIMG32 WINMM PSAPI RPCRT4)

failed=0
fail() { echo "FAIL: $*" >&2; failed=1; }
headers=$("$objdump" -p "$exe") || { fail "$objdump cannot read $exe"; exit 1; }

grep -q 'file format pei-i386' <<<"$headers" || fail "$exe is not a 32-bit PE (pei-i386)"
subsystem=$(awk '$1 == "Subsystem" { print $2 }' <<<"$headers")
[ "$((16#${subsystem:-0}))" = 2 ] || fail "subsystem is ${subsystem:-missing}, expected 2 (Windows GUI)"

dlls=$(awk '/DLL Name:/ { print $3 }' <<<"$headers" | sort -u)
[ -n "$dlls" ] || fail "no imported DLLs found"
for dll in $dlls; do
  base=${dll%.*}
  base=${base^^}
  case $base in
    API-MS-WIN-CRT-*) continue ;;
  esac
  [[ " ${allowed[*]} " == *" $base "* ]] || fail "imports $dll, which is not a system DLL"
done

if [ $failed = 0 ]; then
  echo "PASS: $exe is PE32, Windows GUI, imports only: ${dlls//$'\n'/ }"
fi
exit $failed
