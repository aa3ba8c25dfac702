#!/usr/bin/env bash
# Checks that a Windows program exports each named function under exactly
# that name (no stdcall decoration such as "_Name@44").
#   exports_check.sh PROGRAM.exe NAME...      (OBJDUMP names the objdump to use)
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: exports_check.sh PROGRAM.exe NAME..." >&2
  exit 2
fi
exe=$1
shift
objdump=${OBJDUMP:-objdump}
headers=$("$objdump" -p "$exe") || { echo "FAIL: $objdump cannot read $exe" >&2; exit 1; }
# The names of the export table: the lines "[   n] Name" after its heading.
exported=$(awk '/\[Ordinal\/Name Pointer\] Table/ { table = 1; next }
                table && /^\t\[ *[0-9]+\] / { print $NF; next }
                table { table = 0 }' <<<"$headers")
failed=0
for name in "$@"; do
  grep -qx -- "$name" <<<"$exported" || { echo "FAIL: $exe does not export $name" >&2; failed=1; }
done
if [ $failed = 0 ]; then
  echo "PASS: $exe exports $*"
fi
exit $failed
