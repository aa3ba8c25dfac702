#!/usr/bin/env bash
# The harness and winauto against a real message box: read its text, find it
# in the window list, take a screenshot, answer it with a button, and see the
# answer come back as the fixture's exit code.
#   harness_msgbox_test.sh [BUTTON EXPECTED_CODE]
# BUTTON is the button's text in the language of LANG (No, Nein, Non ...).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/harness.sh"
build=${ORV_BUILD_DIR:?ORV_BUILD_DIR must name the build tree}
button=${1:-No}
expected=${2:-7}
caption="Harness fixture"
text="Does the harness work? Ünïcödé too."

fail() { echo "FAIL: $*" >&2; exit 1; }
winauto() { wine_run "$build/winauto.exe" "$@"; }

wine_setup
wine_start "$build/msgbox_fixture.exe" "$text" "$caption"
fixture=$WINE_PID

got=$(winauto text --caption "$caption" --timeout 30000) || fail "no message box appeared"
[ "$got" = "$text" ] || fail "text is '$got', expected '$text'"

listing=$(winauto list)
echo "$listing"
grep -q "class=\"#32770\" caption=\"$caption\"" <<<"$listing" || fail "caption not in the window list"

shot=$WINE_WORK/msgbox.png
wine_screenshot "$shot"
[ -s "$shot" ] || fail "screenshot $shot is missing or empty"

winauto press --button "$button" --caption "$caption" --timeout 10000 || fail "could not press $button"
rc=0
wine_wait_exit "$fixture" 30 || rc=$?
[ "$rc" = "$expected" ] || fail "fixture exited with $rc, expected $expected"
echo "PASS: pressed $button, fixture exited with $rc"
