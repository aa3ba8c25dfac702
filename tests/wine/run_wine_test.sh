#!/usr/bin/env bash
# Runs one Windows program (a GoogleTest binary or a simple fixture) under Wine
# in a fresh prefix and display, and exits with the program's exit code. PNG
# pictures it leaves in C:\screenshots go to $ORV_BUILD_DIR/screenshots.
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
# Pictures a program saved in C:\screenshots go to the build tree's screenshots folder.
if compgen -G "$WINEPREFIX/drive_c/screenshots/*.png" >/dev/null && [ -n "${ORV_BUILD_DIR:-}" ]; then
  mkdir -p "$ORV_BUILD_DIR/screenshots"
  cp "$WINEPREFIX"/drive_c/screenshots/*.png "$ORV_BUILD_DIR/screenshots/"
fi
exit "$rc"
