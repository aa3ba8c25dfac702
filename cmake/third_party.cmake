# zlib, bzip2 and GoogleTest for the current toolchain, all linked statically.
if(WIN32)
  find_library(ORV_ZLIB NAMES libz.a REQUIRED)
  set(ORV_BZ2_DIR ${ORV_THIRD_PARTY}/bzip2)
  if(NOT EXISTS ${ORV_BZ2_DIR}/bzlib.h)
    message(FATAL_ERROR "bzip2 sources missing in ${ORV_BZ2_DIR}: run scripts/setup")
  endif()
  add_library(orv_bz2 STATIC
    ${ORV_BZ2_DIR}/blocksort.c ${ORV_BZ2_DIR}/huffman.c ${ORV_BZ2_DIR}/crctable.c
    ${ORV_BZ2_DIR}/randtable.c ${ORV_BZ2_DIR}/compress.c ${ORV_BZ2_DIR}/decompress.c
    ${ORV_BZ2_DIR}/bzlib.c)
  target_include_directories(orv_bz2 SYSTEM PUBLIC ${ORV_BZ2_DIR})
  target_compile_options(orv_bz2 PRIVATE -w)
  add_library(orv_zlib INTERFACE)
  target_link_libraries(orv_zlib INTERFACE ${ORV_ZLIB})
else()
  find_package(ZLIB REQUIRED)
  find_package(BZip2 REQUIRED)
  add_library(orv_zlib INTERFACE)
  target_link_libraries(orv_zlib INTERFACE ZLIB::ZLIB)
  add_library(orv_bz2 INTERFACE)
  target_link_libraries(orv_bz2 INTERFACE BZip2::BZip2)
endif()

# GoogleTest from Debian's sources, built with this tree's toolchain and flags.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
