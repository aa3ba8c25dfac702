# Shared by the tests that run orv_k.exe under Wine: source after harness.sh.
#   orv_install             copies orv_k.exe into the prefix; ORV_EXE is its Windows path
#   orv_trace_path          Linux path of the trace file the program writes
#   winauto ARGS...         the automation tool in the test's prefix and display
#   fail MESSAGE            ends the test as failed
#   trace_has TEXT          the trace contains TEXT
#   trace_wait TEXT SECONDS waits until the trace contains TEXT (status 1 after SECONDS)
#   trace_in_order TEXT...  the trace contains the texts in this order
#   screenshot_window CAPTION OUT.png
#                           the screen once the window has painted itself (a
#                           point near its lower left corner is no longer the
#                           black of the bare display)
#   bar_rect                the session bar's rectangle as "left,top,right,bottom"
#   close_session_ended [CAPTION [BUTTON]]
#                           presses Close (or BUTTON, in another language) in
#                           the session-ended window (caption default
#                           "Orvalo 2.34"), which the program shows after a
#                           joined session before it exits

build=${ORV_BUILD_DIR:?ORV_BUILD_DIR must name the build tree}

fail() {
  echo "FAIL: $*" >&2
  if [ -f "$(orv_trace_path)" ]; then
    echo "--- trace ---" >&2
    cat "$(orv_trace_path)" >&2
  fi
  exit 1
}
winauto() { wine_run "$build/winauto.exe" "$@"; }

orv_install() {
  ORV_EXE=$(wine_install "$build/orv_k.exe")
  # The program appends its trace lines here (a Windows path of the prefix).
  export ORVALO_TRACE='C:\orv\trace.log'
}
orv_trace_path() { echo "$WINEPREFIX/drive_c/orv/trace.log"; }

trace_has() { grep -qF -- "$1" "$(orv_trace_path)" 2>/dev/null; }

trace_wait() {  # TEXT SECONDS
  local deadline=$((SECONDS + $2))
  until trace_has "$1"; do
    [ "$SECONDS" -lt "$deadline" ] || return 1
    sleep 0.1
  done
}

# Waits until a trace line matches REGEX (extended); prints the trace's end
# when it does not come.
trace_wait_re() {  # REGEX SECONDS
  local deadline=$((SECONDS + $2))
  until grep -qE -- "$1" "$(orv_trace_path)" 2>/dev/null; do
    [ "$SECONDS" -lt "$deadline" ] || { tail -n 20 "$(orv_trace_path)" >&2; return 1; }
    sleep 0.1
  done
}

trace_in_order() {
  local from=1 line
  for text in "$@"; do
    line=$(tail -n +"$from" "$(orv_trace_path)" | grep -nF -- "$text" | head -n 1 | cut -d: -f1)
    [ -n "$line" ] || return 1
    from=$((from + line))
  done
}

screenshot_window() {  # CAPTION OUT.png
  local rect x y w h pixel
  for _ in $(seq 1 50); do
    rect=$(winauto rect --caption "$1" --timeout 10000 | sed -n 's/^rect //p') || fail "no window '$1' to photograph"
    read -r x y w h <<<"$rect"
    wine_screenshot "$2"
    pixel=$(convert "$2" -format "%[pixel:p{$((x + 8)),$((y + h - 10))}]" info:)
    case $pixel in black | "srgb(0,0,0)") sleep 0.2 ;; *) return 0 ;; esac
  done
  fail "the window '$1' did not paint itself"
}

bar_rect() {
  winauto list | sed -n 's/.*class="OrvSessionBar".* rect=\([-0-9,]*\).*/\1/p' | head -n 1
}

close_session_ended() {  # [CAPTION [BUTTON]]
  winauto press --button "${2:-Close}" --caption "${1:-Orvalo 2.34}" --timeout 60000 >/dev/null ||
    fail "no session-ended window to close"
}
