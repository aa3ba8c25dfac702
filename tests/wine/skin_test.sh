#!/usr/bin/env bash
# The skin's Win32 test program under Wine, in its own prefix and display,
# and the screenshots it takes of its skinned dialog, as
# $ORV_BUILD_DIR/screenshots/NAME*.png.
#   skin_test.sh PROG.exe NAME [GTEST ARGS...]
# The colour shift comes from ORV_SKIN_HUE (hsvoffset_h), when set.
set -euo pipefail
if [ $# -lt 2 ]; then
  echo "usage: skin_test.sh PROG.exe NAME [ARGS...]" >&2
  exit 2
fi
prog=$1
name=$2
shift 2
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
wine_setup
mkdir -p "$WINEPREFIX/drive_c/shots"
export ORV_SHOT_DIR='C:\shots' ORV_SHOT_NAME=$name
rc=0
wine_run "$prog" "$@" || rc=$?
shots=("$WINEPREFIX"/drive_c/shots/"$name"*.bmp)
if [ -s "${shots[0]}" ]; then
  mkdir -p "$ORV_BUILD_DIR/screenshots"
  for shot in "${shots[@]}"; do
    png=$ORV_BUILD_DIR/screenshots/$(basename "$shot" .bmp).png
    convert "$shot" -alpha off "$png"
    echo "screenshot: $png"
  done
elif [ "$rc" = 0 ]; then
  echo "no screenshot was written" >&2
  rc=1
fi
exit "$rc"
