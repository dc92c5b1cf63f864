# Cross-compiling VORN for 64-bit Windows on Debian with mingw-w64 (g++-mingw-w64-x86-64).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
#
# The -win32 thread variant of the compilers: the program's only other thread is its own
# audio thread (CreateThread), and no std::thread or std::mutex is used, so the C++ runtime
# needs no winpthread at all; a run then imports nothing but system DLLs.
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(VORN_MINGW_PREFIX x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
