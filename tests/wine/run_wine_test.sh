#!/usr/bin/env bash
# Runs one Windows program (a GoogleTest binary or a simple fixture) under Wine
# in a fresh prefix and display, and exits with the program's exit code.
#   run_wine_test.sh PROG.exe [ARGS...]
set -euo pipefail
if [ $# -lt 1 ]; then
  echo "usage: run_wine_test.sh PROG.exe [ARGS...]" >&2
  exit 2
fi
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
wine_setup
rc=0
wine_run "$@" || rc=$?
exit "$rc"
