# Cross-compiling VORN for 32-bit Windows on Debian with mingw-w64 (g++-mingw-w64-i686-win32).
#   cmake -S . -B build-win32 -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake
#
# The same sources and flags as the 64-bit build (cmake/mingw-w64-x86_64.cmake, whose notes on
# the -win32 thread variant hold here too). The program is linked large-address-aware, so that
# on 64-bit Windows (and 32-bit Windows booted with /3GB) it gets 4 GiB (3 GiB) of address space
# instead of 2: the decoded song alone is 44 MB, the precalc's textures and the driver's copies
# of them come on top, and a 32-bit GL driver maps its own buffers into the same space.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(VORN_MINGW_PREFIX i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-Wl,--large-address-aware")
