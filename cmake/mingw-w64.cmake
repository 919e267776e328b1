# Cross-builds the Windows program (64-bit) with Debian's MinGW-w64, posix-thread variant (the
# win32-thread one cannot build GoogleTest). Programs built here run through Wine: that is how
# CMake and the tests start them on the build machine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VZ_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VZ_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VZ_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VZ_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VZ_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Debian installs the 64-bit Wine loader outside the search path unless the "wine" package is there.
find_program(VZ_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(VZ_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VZ_WINE})
endif()

set(VZ_WINDOW_BACKEND win32 CACHE STRING "Window backend")
set(VZ_SYSTEM_BACKEND win32 CACHE STRING "Process and file backend")
