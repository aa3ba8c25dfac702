# Each folder of src/ is one library, and each library sees only the headers
# of the folders it declares it uses. A folder's headers are reached through
# an include root of its own in the build tree (a link to the folder under its
# name), so `#include "session/frame_layer.h"` compiles only in a library that
# uses session/ and an include that runs back up a layer fails to build.

include(GoogleTest)

# orv_layer(<folder> [USES <folder> ...] [SOURCES ...] [WIN_SOURCES ...]
#           [POSIX_SOURCES ...] [LIBS ...] [WIN_LIBS ...])
# Makes the library orv_<folder> from the portable sources plus this
# toolchain's platform sources.
function(orv_layer folder)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "USES;SOURCES;WIN_SOURCES;POSIX_SOURCES;LIBS;WIN_LIBS")
  set(root ${CMAKE_BINARY_DIR}/include/${folder})
  file(MAKE_DIRECTORY ${root})
  file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR} ${root}/${folder} SYMBOLIC)
  set(sources ${ARG_SOURCES})
  if(WIN32)
    list(APPEND sources ${ARG_WIN_SOURCES})
  else()
    list(APPEND sources ${ARG_POSIX_SOURCES})
  endif()
  add_library(orv_${folder} STATIC ${sources})
  target_include_directories(orv_${folder} PUBLIC ${root})
  foreach(used IN LISTS ARG_USES)
    target_link_libraries(orv_${folder} PUBLIC orv_${used})
  endforeach()
  target_link_libraries(orv_${folder} PUBLIC ${ARG_LIBS})
  if(WIN32)
    target_link_libraries(orv_${folder} PUBLIC ${ARG_WIN_LIBS})
  endif()
endfunction()

# orv_layer_tests(<folder> SOURCES ... [LIBS ...]): the folder's unit tests,
# one GoogleTest program orv_<folder>_tests in the native trees.
function(orv_layer_tests folder)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "" "SOURCES;LIBS")
  if(WIN32 OR ORV_FUZZ)
    return()
  endif()
  set(target orv_${folder}_tests)
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE orv_${folder} ${ARG_LIBS} GTest::gmock_main)
  gtest_discover_tests(${target} TEST_PREFIX "${ORV_TEST_PREFIX}" DISCOVERY_MODE PRE_TEST)
endfunction()
