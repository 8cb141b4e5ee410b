# Cross build for 64-bit Windows with Debian's mingw-w64, posix-thread variant
# (the win32-thread one has no std::thread or std::mutex). PT_WIN_PREFIX is the
# cache that scripts/windows/build-cache.sh fills; nothing is searched for in
# the build machine's own /usr.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(PT_WIN_PREFIX "" CACHE PATH "Cross-built dependencies (scripts/windows/env.sh)")
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32 ${PT_WIN_PREFIX}/qt ${PT_WIN_PREFIX}/libmodbus
    ${PT_WIN_PREFIX}/googletest ${PT_WIN_PREFIX}/benchmark ${PT_WIN_PREFIX}/simdjson)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests and benchmarks run under wine.
set(CMAKE_CROSSCOMPILING_EMULATOR wine)
