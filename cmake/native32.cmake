# The portable core as 32-bit x86 Linux code with the product's floating-point
# settings (g++ -m32 -msse2 -mfpmath=sse, as the i686 MinGW build): size_t,
# pointers and long are 32 bits wide, as in orv_k.exe. scripts/build uses it
# for the native32 tree. Needs g++-multilib and the :i386 zlib, bzip2 and
# libdeflate development packages (scripts/setup installs them).
#
# A machine whose kernel runs no 32-bit code (IA-32 emulation off: execve of
# an i386 program fails with "Exec format error") runs the tests under
# qemu-i386 instead: scripts/build passes -DORV_NATIVE32_EMULATOR=... then.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(CMAKE_C_COMPILER gcc)
set(CMAKE_CXX_COMPILER g++)
set(CMAKE_C_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-m32 -msse2 -mfpmath=sse")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-m32")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-m32")
# find_library and find_package look in the i386 multiarch folders.
set(CMAKE_LIBRARY_ARCHITECTURE i386-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
if(ORV_NATIVE32_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ORV_NATIVE32_EMULATOR})
endif()
# The tree builds what the native tree builds except the benchmarks and the
# end-to-end tests, whose child processes (orv-relay, orv-peer) would be
# 32-bit programs started without the emulator.
set(ORV_NATIVE32 ON)
