# Tests of the Windows builds under Wine. The i686 tree, the shipped build,
# runs every Wine test (its orv_k.exe, winauto.exe and Win32 test programs
# under Wine's i386 loader). The x86_64 tree runs only ORV_WINE_X64_TESTS,
# which catch what a 32-bit run cannot: pointer-sized window data and the
# 40-byte INPUT of a 64-bit process. Both trees build every test program.
#
# On a machine that runs no 32-bit code (IA-32 emulation switched off in the
# kernel: an i386 program fails with "Exec format error"), ORV_WINE_I386 is OFF:
# the i686 tree registers one test that says so and is skipped, and the x86_64
# tree runs every Wine test instead, as before.

set(ORV_WINE_TEST_DIR ${CMAKE_SOURCE_DIR}/tests/wine)

if(NOT DEFINED ORV_WINE_I386)
  execute_process(COMMAND /usr/lib/wine/wine --version RESULT_VARIABLE orv_wine32_rc
                  OUTPUT_QUIET ERROR_QUIET)
  if(orv_wine32_rc EQUAL 0)
    set(orv_wine32_found ON)
  else()
    set(orv_wine32_found OFF)
  endif()
  set(ORV_WINE_I386 ${orv_wine32_found} CACHE BOOL
      "This machine runs Wine's i386 loader: the i686 tree runs the Wine tests")
endif()

# The x86_64 runs, each for what only a 64-bit process has:
#   wine.harness_msgbox      a PE32+ program in the prefix made by the i386
#                            loader (the harness picks wine64 for it)
#   wine.orv_k_proxy         the proxy credentials dialog keeps a pointer in
#                            DWLP_USER (offset 16 in a 64-bit dialog, not 8)
#   wine.orv_k_firefox_proxy winauto holds Shift with SendInput and a 40-byte
#                            INPUT, and the program reads it
#   wine.screen_capture      the capture layer and its test window's
#                            GWLP_USERDATA pointer, 64 bits wide
#   wine.rr_button           the round button's record pointer in its
#                            pointer-sized extra window bytes
#   wine.skin                the skinned frame's and buttons' records, whole
#                            pointers kept in window properties
#   wine.orv_k_dialog        the session-number dialog's state pointer in
#                            DWLP_USER, and winauto's clicks and keys with
#                            the 40-byte INPUT
#   wine.status_window       the status window's pointer in DWLP_USER
set(ORV_WINE_X64_TESTS wine.harness_msgbox wine.orv_k_proxy wine.orv_k_firefox_proxy wine.screen_capture
    wine.rr_button wine.skin wine.orv_k_dialog wine.status_window)

# Whether this tree runs the Wine test NAME.
function(orv_wine_test_runs_here name out)
  if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
    set(${out} ${ORV_WINE_I386} PARENT_SCOPE)
  elseif(NOT ORV_WINE_I386 OR name IN_LIST ORV_WINE_X64_TESTS)
    set(${out} ON PARENT_SCOPE)
  else()
    set(${out} OFF PARENT_SCOPE)
  endif()
endfunction()

# orv_add_wine_test(NAME <name> SCRIPT <script.sh> [ARGS ...] [TIMEOUT <s>]
#                   [ENVIRONMENT VAR=value ...])
# Registers `bash <script> <args>` as ${ORV_TEST_PREFIX}<name>, labelled "wine".
# SCRIPT is absolute or relative to the source tree; ARGS may hold generator
# expressions such as $<TARGET_FILE:x>. ENVIRONMENT adds to the variables every
# Wine test gets (ORV_BUILD_DIR, ORV_SOURCE_DIR), e.g. LANG=de_DE.UTF-8.
function(orv_add_wine_test)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;SCRIPT;TIMEOUT" "ARGS;ENVIRONMENT")
  if(NOT ARG_NAME OR NOT ARG_SCRIPT)
    message(FATAL_ERROR "orv_add_wine_test needs NAME and SCRIPT")
  endif()
  if(NOT IS_ABSOLUTE "${ARG_SCRIPT}")
    set(ARG_SCRIPT ${CMAKE_SOURCE_DIR}/${ARG_SCRIPT})
  endif()
  if(NOT ARG_TIMEOUT)
    # Generous: the first Wine test of a fresh build tree also makes the
    # template prefix (about 20 s) while the others wait for it.
    set(ARG_TIMEOUT 180)
  endif()
  orv_wine_test_runs_here(${ARG_NAME} runs)
  if(NOT runs)
    return()
  endif()
  set(name ${ORV_TEST_PREFIX}${ARG_NAME})
  add_test(NAME ${name} COMMAND bash ${ARG_SCRIPT} ${ARG_ARGS})
  set(environment ORV_BUILD_DIR=${CMAKE_BINARY_DIR} ORV_SOURCE_DIR=${CMAKE_SOURCE_DIR} ${ARG_ENVIRONMENT})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${environment}"
    TIMEOUT ${ARG_TIMEOUT}
    LABELS wine)
endfunction()

# orv_add_wine_program_test(NAME <name> TARGET <target> [ARGS ...] [TIMEOUT <s>]
#                           [ENVIRONMENT ...])
# A Windows program (a GoogleTest binary or a fixture) run under Wine in its
# own prefix and display; it passes when it exits with 0.
function(orv_add_wine_program_test)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "NAME;TARGET;TIMEOUT" "ARGS;ENVIRONMENT")
  set(extra)
  if(ARG_TIMEOUT)
    list(APPEND extra TIMEOUT ${ARG_TIMEOUT})
  endif()
  if(ARG_ENVIRONMENT)
    list(APPEND extra ENVIRONMENT ${ARG_ENVIRONMENT})
  endif()
  orv_add_wine_test(NAME ${ARG_NAME} SCRIPT ${ORV_WINE_TEST_DIR}/run_wine_test.sh
    ARGS $<TARGET_FILE:${ARG_TARGET}> ${ARG_ARGS} ${extra})
endfunction()

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686" AND NOT ORV_WINE_I386)
  # Said in the summary rather than left out quietly.
  add_test(NAME ${ORV_TEST_PREFIX}wine.i386_not_run
    COMMAND sh -c "echo 'this machine runs no 32-bit x86 code (/usr/lib/wine/wine fails): the i686 build is not run under Wine here; the x86_64 tree runs every Wine test' && exit 77")
  set_tests_properties(${ORV_TEST_PREFIX}wine.i386_not_run PROPERTIES SKIP_RETURN_CODE 77 LABELS wine)
endif()

# A message box to automate: the harness and winauto are tested against it.
add_executable(msgbox_fixture WIN32 ${ORV_WINE_TEST_DIR}/msgbox_fixture_win.cpp)
set_target_properties(msgbox_fixture PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

orv_add_wine_test(NAME wine.harness_msgbox SCRIPT ${ORV_WINE_TEST_DIR}/harness_msgbox_test.sh)
# The same under German: LANG reaches Wine, whose message box then says "Nein".
orv_add_wine_test(NAME wine.harness_msgbox_de SCRIPT ${ORV_WINE_TEST_DIR}/harness_msgbox_test.sh
  ARGS Nein 7 ENVIRONMENT LANG=de_DE.UTF-8)

if(CMAKE_SYSTEM_PROCESSOR STREQUAL "i686")
  if(TARGET orv_k)
    set(name ${ORV_TEST_PREFIX}link.orv_k_win32)
    add_test(NAME ${name} COMMAND bash ${CMAKE_SOURCE_DIR}/tests/link_check.sh $<TARGET_FILE:orv_k>)
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "OBJDUMP=${CMAKE_OBJDUMP}" TIMEOUT 60 LABELS link)
  else()
    message(WARNING "no orv_k target: the link check of the shipped program is not registered")
  endif()
endif()

# Both builds export the round button's creation functions under their plain
# names, for other modules of the process.
if(TARGET orv_k)
  set(name ${ORV_TEST_PREFIX}link.orv_k_exports)
  add_test(NAME ${name} COMMAND bash ${CMAKE_SOURCE_DIR}/tests/exports_check.sh $<TARGET_FILE:orv_k>
    CreateRRButton InitRRButtonClass MakeRRButton MakeRRButtonURL)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "OBJDUMP=${CMAKE_OBJDUMP}" TIMEOUT 60 LABELS link)
endif()

# Sessions with orv_k.exe against the native orv-relay and orv-peer, which the
# tests take from the native tree (scripts/build builds it first).
if(TARGET orv_k)
  orv_add_wine_test(NAME wine.orv_k_session_show SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_session_test.sh
    ARGS show "Control ON")
  orv_add_wine_test(NAME wine.orv_k_session_view SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_session_test.sh
    ARGS view Viewing)
  orv_add_wine_test(NAME wine.orv_k_session_de SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_session_test.sh
    ARGS show "Steuerung EIN" "Die Sitzung wurde beendet." "Schließen" ENVIRONMENT LANG=de_DE.UTF-8)
  orv_add_wine_test(NAME wine.orv_k_terminate SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_terminate_test.sh)
  orv_add_wine_test(NAME wine.orv_k_join_errors SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_join_errors_test.sh
    TIMEOUT 240)
  orv_add_wine_test(NAME wine.orv_k_boxes SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_boxes_test.sh)
  # The session-number dialog and the status window, driven with real input.
  add_executable(orv_status_window_win_tests ${CMAKE_SOURCE_DIR}/tests/win/status_window_win_test.cpp)
  target_link_libraries(orv_status_window_win_tests PRIVATE orv GTest::gtest_main)
  set_target_properties(orv_status_window_win_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  orv_add_wine_program_test(NAME wine.status_window TARGET orv_status_window_win_tests)
  orv_add_wine_test(NAME wine.orv_k_dialog SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_dialog_test.sh TIMEOUT 300)
  orv_add_wine_test(NAME wine.orv_k_reconnect SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_reconnect_test.sh TIMEOUT 300)
  # The session bar and the consent to share: nothing leaves before Yes.
  orv_add_wine_test(NAME wine.orv_k_bar_yes SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_bar_test.sh ARGS yes TIMEOUT 300)
  orv_add_wine_test(NAME wine.orv_k_bar_no SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_bar_test.sh ARGS no TIMEOUT 300)
  orv_add_wine_test(NAME wine.orv_k_user_log SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_user_log_test.sh ARGS quoted)
  orv_add_wine_test(NAME wine.orv_k_session_info SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_user_log_test.sh ARGS dialogs
    TIMEOUT 240)
  # The bar's eye button: the "Remote View" dialog with the viewer's legend
  # and frame, ForceViewMode to the viewer and the capture depth menu.
  orv_add_wine_test(NAME wine.orv_k_remote_view SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_remote_view_test.sh TIMEOUT 300)
  orv_add_wine_test(NAME wine.orv_k_termination SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_termination_test.sh TIMEOUT 300)
  orv_add_wine_test(NAME wine.orv_k_view_end SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_view_end_test.sh TIMEOUT 300)
  orv_add_wine_test(NAME wine.orv_k_view_only SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_view_only_test.sh TIMEOUT 240)
  # Changes of direction from the client's own buttons: the two-party swap
  # from the viewer's toolbar, the refusal when nobody would be showing, and
  # the master's ChgDir cell.
  orv_add_wine_test(NAME wine.orv_k_direction_swap SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_direction_test.sh ARGS swap
    TIMEOUT 300)
  orv_add_wine_test(NAME wine.orv_k_direction_refused SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_direction_test.sh
    ARGS refused TIMEOUT 300)
  orv_add_wine_test(NAME wine.orv_k_direction_master SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_direction_test.sh
    ARGS master TIMEOUT 300)
  # The master's welcome of newcomers (one answers, one stays silent: the
  # box) and orders from a participant that is not the master.
  orv_add_wine_test(NAME wine.orv_k_newcomer SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_newcomer_test.sh TIMEOUT 300)
endif()

# GoogleTest programs of the Win32 layer, run under Wine.
add_executable(orv_platform_win_tests ${CMAKE_SOURCE_DIR}/tests/win/platform_win_test.cpp)
target_link_libraries(orv_platform_win_tests PRIVATE orv GTest::gtest_main)
set_target_properties(orv_platform_win_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
orv_add_wine_program_test(NAME wine.platform_en TARGET orv_platform_win_tests
  ENVIRONMENT ORV_EXPECT_LANGID=0409)
orv_add_wine_program_test(NAME wine.platform_de TARGET orv_platform_win_tests
  ENVIRONMENT LANG=de_DE.UTF-8 ORV_EXPECT_LANGID=0407)
orv_add_wine_program_test(NAME wine.platform_fr TARGET orv_platform_win_tests
  ENVIRONMENT LANG=fr_FR.UTF-8 ORV_EXPECT_LANGID=040C)

# The machine's file system for file transfer on the prefix's drive C: the
# top level, listings, reading, receiving past 4 GiB, refused paths, and
# links, which the script makes in the prefix beforehand.
add_executable(orv_win_file_system_win_tests ${CMAKE_SOURCE_DIR}/tests/win/win_file_system_win_test.cpp)
target_link_libraries(orv_win_file_system_win_tests PRIVATE orv_transfer GTest::gtest_main ole32 shell32)
set_target_properties(orv_win_file_system_win_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
orv_add_wine_test(NAME wine.win_file_system SCRIPT ${ORV_WINE_TEST_DIR}/win_file_system_test.sh
  ARGS $<TARGET_FILE:orv_win_file_system_win_tests>)

# Settings, branded copies, settings hand-over and crash handler.
# Branded copies are made with orv-brand, a native tool: the tests take it
# from the native tree, which scripts/build builds first.
set(ORV_BRAND_TOOL ${CMAKE_SOURCE_DIR}/build/native/orv-brand CACHE FILEPATH
    "orv-brand of the native tree, used by the Wine tests that brand copies")
add_executable(orv_settings_win_tests ${CMAKE_SOURCE_DIR}/tests/win/settings_win_test.cpp)
target_link_libraries(orv_settings_win_tests PRIVATE orv GTest::gtest_main)
add_executable(handover_fixture ${CMAKE_SOURCE_DIR}/tests/win/handover_fixture_win.cpp)
target_link_libraries(handover_fixture PRIVATE orv)
add_executable(crash_fixture ${CMAKE_SOURCE_DIR}/tests/win/crash_fixture_win.cpp)
target_link_libraries(crash_fixture PRIVATE orv)
set_target_properties(orv_settings_win_tests handover_fixture crash_fixture
  PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

orv_add_wine_program_test(NAME wine.settings_win TARGET orv_settings_win_tests)
orv_add_wine_test(NAME wine.crash_handler SCRIPT ${ORV_WINE_TEST_DIR}/crash_handler_test.sh)
if(TARGET orv_k)
  orv_add_wine_test(NAME wine.orv_k_branded SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_branded_test.sh
    ENVIRONMENT ORV_BRAND=${ORV_BRAND_TOOL})
  orv_add_wine_test(NAME wine.settings_handover SCRIPT ${ORV_WINE_TEST_DIR}/settings_handover_test.sh
    ENVIRONMENT ORV_BRAND=${ORV_BRAND_TOOL})
endif()

# The connection layer: Winsock sockets, the completion-port
# transport and the transfer log against the native orv-relay of the native
# tree, which scripts/build builds first.
add_executable(orv_direct_transport_win_tests ${CMAKE_SOURCE_DIR}/tests/win/direct_transport_win_test.cpp)
target_link_libraries(orv_direct_transport_win_tests PRIVATE orv GTest::gtest_main)
set_target_properties(orv_direct_transport_win_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
orv_add_wine_test(NAME wine.direct_transport SCRIPT ${ORV_WINE_TEST_DIR}/direct_transport_test.sh
  ARGS $<TARGET_FILE:orv_direct_transport_win_tests>)

# Win32 screen capture on the test's own display.
add_executable(orv_screen_capture_win_tests ${CMAKE_SOURCE_DIR}/tests/win/screen_capture_win_test.cpp)
target_link_libraries(orv_screen_capture_win_tests PRIVATE orv GTest::gtest_main)
set_target_properties(orv_screen_capture_win_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
orv_add_wine_program_test(NAME wine.screen_capture TARGET orv_screen_capture_win_tests)

# The HTTP tunnel, proxy credentials and the server list against the
# native orv-relay's HTTP front end.
add_executable(orv_http_tunnel_win_tests ${CMAKE_SOURCE_DIR}/tests/win/http_tunnel_win_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/win/proxy_settings_win_test.cpp)
target_link_libraries(orv_http_tunnel_win_tests PRIVATE orv GTest::gtest_main ws2_32)
set_target_properties(orv_http_tunnel_win_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
orv_add_wine_test(NAME wine.http_tunnel SCRIPT ${ORV_WINE_TEST_DIR}/http_tunnel_test.sh
  ARGS $<TARGET_FILE:orv_http_tunnel_win_tests>)

# orv-peer views orv_k.exe's screen: a fixture window with known
# content on orv_k's display, pictures compared with Xvfb screenshots.
if(TARGET orv_k)
  add_executable(screen_fixture ${CMAKE_SOURCE_DIR}/tests/win/screen_fixture_win.cpp)
  target_include_directories(screen_fixture PRIVATE ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(screen_fixture PRIVATE user32 gdi32)
  set_target_properties(screen_fixture PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
  orv_add_wine_test(NAME wine.orv_k_screen SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_screen_test.sh
    ARGS $<TARGET_FILE:screen_fixture> TIMEOUT 400)
endif()

# A window that logs the clicks, keys and key states it gets, with a zone
# under a custom pointer: what the remote-control tests inject into.
add_executable(input_fixture ${CMAKE_SOURCE_DIR}/tests/win/input_fixture_win.cpp)
target_link_libraries(input_fixture PRIVATE user32 gdi32)
set_target_properties(input_fixture PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# orv-peer controls orv_k.exe's screen (the showing side's injection): with
# control the fixture gets the clicks and keys it is sent, without it nothing.
if(TARGET orv_k)
  orv_add_wine_test(NAME wine.orv_k_input_control SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_input_test.sh
    ARGS $<TARGET_FILE:input_fixture> control TIMEOUT 420 ENVIRONMENT ORV_BRAND=${ORV_BRAND_TOOL})
  orv_add_wine_test(NAME wine.orv_k_input_locked SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_input_test.sh
    ARGS $<TARGET_FILE:input_fixture> locked TIMEOUT 300 ENVIRONMENT ORV_BRAND=${ORV_BRAND_TOOL})
  orv_add_wine_test(NAME wine.orv_k_special SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_special_test.sh)
  # Clipboard texts both ways between orv_k.exe and orv-peer: once, not sent
  # back, and 10 MB intact.
  orv_add_wine_test(NAME wine.orv_k_clipboard SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_clipboard_test.sh TIMEOUT 420)
  # Two orv_k.exe, each on its own display and prefix: a text copied on one
  # reaches the other's clipboard once and is not sent back.
  orv_add_wine_test(NAME wine.orv_k_clipboard_pair SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_clipboard_pair_test.sh TIMEOUT 300)
endif()

# The Windows pointer source of the cursor reporter: position, the text
# beam, colour and monochrome custom shapes in the test's own windows.
add_executable(orv_cursor_source_win_tests ${CMAKE_SOURCE_DIR}/tests/win/cursor_source_win_test.cpp)
target_link_libraries(orv_cursor_source_win_tests PRIVATE orv GTest::gtest_main)
orv_add_wine_program_test(NAME wine.cursor_source TARGET orv_cursor_source_win_tests)

# orv_k.exe shows and reports its pointer to a viewing orv-peer: positions,
# the edit box's text beam, the fixture zone's custom shape.
if(TARGET orv_k)
  orv_add_wine_test(NAME wine.orv_k_cursor SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_cursor_test.sh
    ARGS $<TARGET_FILE:input_fixture> TIMEOUT 300)
endif()

# A window that starts a real drag of files, for drops on orv_k.exe.
add_executable(drop_source_fixture ${CMAKE_SOURCE_DIR}/tests/win/drop_source_fixture_win.cpp)
target_link_libraries(drop_source_fixture PRIVATE ole32 shell32 user32 gdi32 uuid)
set_target_properties(drop_source_fixture PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

# The file transfer window: orv_k.exe downloads from a viewing session's
# peer, files dropped on the viewer reach the peer's desktop, and a showing
# orv_k.exe asks before a peer browses its drives.
if(TARGET orv_k)
  orv_add_wine_test(NAME wine.orv_k_file_transfer SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_file_transfer_test.sh
    ARGS $<TARGET_FILE:drop_source_fixture> TIMEOUT 600)
endif()

# orv_k.exe views orv-peer's synthetic screen in its view window, scroll and
# zoom mode compared pixel for pixel, and the broken-link status.
if(TARGET orv_k)
  orv_add_wine_test(NAME wine.orv_k_view SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_view_test.sh TIMEOUT 400)
  orv_add_wine_test(NAME wine.orv_k_view_small SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_view_small_test.sh)
  # The toolbar panel dragged by its background, and edge scrolling.
  orv_add_wine_test(NAME wine.orv_k_view_panel SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_view_panel_test.sh TIMEOUT 300)
  # Chat both ways in the collaboration window, and its participants page.
  orv_add_wine_test(NAME wine.orv_k_chat SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_chat_test.sh TIMEOUT 300)
  # The file board page: a peer's file listed and downloaded through the
  # save dialog, the client's upload through the open dialog fetched by the
  # peer, both equal to their originals.
  orv_add_wine_test(NAME wine.orv_k_file_board SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_file_board_test.sh TIMEOUT 300)
  # The master right handed to the client and back, its disconnect and the
  # Set Password dialog, with three participants.
  orv_add_wine_test(NAME wine.orv_k_master SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_master_test.sh TIMEOUT 400)
  # The public chat window from the view's system menu: sends trimmed lines,
  # shows both sides' lines with time and name, hides when closed.
  orv_add_wine_test(NAME wine.orv_k_public_chat SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_public_chat_test.sh TIMEOUT 300)
  # The screen-selection buttons with two showing participants.
  orv_add_wine_test(NAME wine.orv_k_view_screens SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_view_screens_test.sh TIMEOUT 300)
  # Clicks, keys, paced moves, the tools menu and focus loss on the view
  # reach the showing peer as input events and special actions.
  orv_add_wine_test(NAME wine.orv_k_view_input SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_view_input_test.sh TIMEOUT 300)
  # The shown participant's pointer marked in the view.
  orv_add_wine_test(NAME wine.orv_k_view_pointer SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_view_pointer_test.sh TIMEOUT 300)
endif()

# The shared screen follows the display the program runs on, also when the
# prefix saw a display of another size before. Wine keeps the monitor's
# rectangle in the prefix's registry (Enum\DISPLAY\Default_Monitor) and, on
# Xvfb, whose RandR reports no provider, may take it over on a later start
# on another display: a program then reports the old size and can read no
# pixel outside it. Not run yet (DISABLED): it has not passed on a machine
# here; see the README's notes on the screen size under Wine.
if(TARGET orv_k)
  orv_add_wine_test(NAME wine.orv_k_screen_size SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_screen_size_test.sh
    TIMEOUT 400)
  if(TEST ${ORV_TEST_PREFIX}wine.orv_k_screen_size)
    set_tests_properties(${ORV_TEST_PREFIX}wine.orv_k_screen_size PROPERTIES DISABLED TRUE)
  endif()
endif()

# orv_k.exe over the HTTP tunnel, through a proxy that asks for credentials,
# and with the server list of the update host's mirrors, against
# the native orv-relay and orv-peer of the native tree.
if(TARGET orv_k)
  orv_add_wine_test(NAME wine.orv_k_http SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_http_test.sh)
  orv_add_wine_test(NAME wine.orv_k_proxy SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_proxy_test.sh TIMEOUT 300)
  orv_add_wine_test(NAME wine.orv_k_server_list SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_server_list_test.sh
    TIMEOUT 240)
endif()

# orv_k.exe with Firefox as the default browser: the proxy options of its
# prefs.js reach the session's WinINet.
if(TARGET orv_k)
  orv_add_wine_test(NAME wine.orv_k_firefox_proxy SCRIPT ${ORV_WINE_TEST_DIR}/orv_k_firefox_proxy_test.sh
    TIMEOUT 240)
endif()

# The round button control (RRBUTTON): a test window of real buttons, clicked
# with SendInput; it saves a picture of a few buttons.
add_executable(orv_rr_button_win_tests ${CMAKE_SOURCE_DIR}/tests/win/rr_button_win_test.cpp)
target_link_libraries(orv_rr_button_win_tests PRIVATE orv GTest::gtest_main)
set_target_properties(orv_rr_button_win_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
orv_add_wine_program_test(NAME wine.rr_button TARGET orv_rr_button_win_tests)

# The skin: the skinned frame and buttons driven with real mouse input and
# checked on the screen, once with the default colours and once with a
# branded hue; each run saves a screenshot of its dialog.
add_executable(orv_skin_win_tests ${CMAKE_SOURCE_DIR}/tests/win/skin_win_test.cpp)
target_link_libraries(orv_skin_win_tests PRIVATE orv GTest::gtest)
set_target_properties(orv_skin_win_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
orv_add_wine_test(NAME wine.skin SCRIPT ${ORV_WINE_TEST_DIR}/skin_test.sh
  ARGS $<TARGET_FILE:orv_skin_win_tests> skin_dialog)
orv_add_wine_test(NAME wine.skin_branded SCRIPT ${ORV_WINE_TEST_DIR}/skin_test.sh
  ARGS $<TARGET_FILE:orv_skin_win_tests> skin_dialog_hue100 ENVIRONMENT ORV_SKIN_HUE=100)
