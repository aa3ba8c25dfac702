#!/usr/bin/env bash
# Runs the file system test program under Wine with links made beforehand
# in the prefix's drive C: Wine makes no link through the system's own calls,
# but shows a Unix symbolic link inside a drive as one (a reparse point).
#   win_file_system_test.sh PROG.exe [ARGS...]
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
wine_setup
links=$WINEPREFIX/drive_c/orv_links
mkdir -p "$links/target"
printf secret >"$links/target/secret.txt"
ln -s target "$links/dirlink"
ln -s target/secret.txt "$links/filelink"
# One that leads out of every drive.
ln -s / "$links/outlink"
ORV_LINKS_FOLDER='C:\orv_links' wine_run "$@"
