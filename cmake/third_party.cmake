# zlib, bzip2, libdeflate and GoogleTest for the current toolchain (statically
# linked on Windows). libdeflate writes and reads the zlib streams of
# ZlibCompress and ZlibDecompress; zlib stays for the tests that check that
# zlib and we read each other's streams.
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
  # Debian's libdeflate sources: the zlib format and what it needs, with the
  # x86 processor feature checks that pick its SSE2/AVX2 paths at run time.
  set(ORV_DEFLATE_DIR ${ORV_THIRD_PARTY}/libdeflate)
  if(NOT EXISTS ${ORV_DEFLATE_DIR}/libdeflate.h)
    message(FATAL_ERROR "libdeflate sources missing in ${ORV_DEFLATE_DIR}: run scripts/setup")
  endif()
  add_library(orv_deflate STATIC
    ${ORV_DEFLATE_DIR}/lib/deflate_compress.c ${ORV_DEFLATE_DIR}/lib/deflate_decompress.c
    ${ORV_DEFLATE_DIR}/lib/zlib_compress.c ${ORV_DEFLATE_DIR}/lib/zlib_decompress.c
    ${ORV_DEFLATE_DIR}/lib/adler32.c ${ORV_DEFLATE_DIR}/lib/utils.c
    ${ORV_DEFLATE_DIR}/lib/x86/cpu_features.c)
  target_include_directories(orv_deflate SYSTEM PUBLIC ${ORV_DEFLATE_DIR})
  target_compile_options(orv_deflate PRIVATE -w)
  add_library(orv_zlib INTERFACE)
  target_link_libraries(orv_zlib INTERFACE orv_deflate ${ORV_ZLIB})
else()
  find_package(ZLIB REQUIRED)
  find_package(BZip2 REQUIRED)
  find_path(ORV_DEFLATE_INCLUDE libdeflate.h REQUIRED)
  find_library(ORV_DEFLATE_LIBRARY NAMES deflate REQUIRED)
  add_library(orv_deflate INTERFACE)
  target_include_directories(orv_deflate SYSTEM INTERFACE ${ORV_DEFLATE_INCLUDE})
  target_link_libraries(orv_deflate INTERFACE ${ORV_DEFLATE_LIBRARY})
  add_library(orv_zlib INTERFACE)
  target_link_libraries(orv_zlib INTERFACE orv_deflate ZLIB::ZLIB)
  add_library(orv_bz2 INTERFACE)
  target_link_libraries(orv_bz2 INTERFACE BZip2::BZip2)
endif()

# GoogleTest from Debian's sources, built with this tree's toolchain and flags.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
