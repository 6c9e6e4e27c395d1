# Cross-compiles the 32-bit Windows DLL with mingw-w64; the runtime is linked
# statically, so the DLL imports only Windows system DLLs.
#
# QJ412_MINGW_THREADS picks the C++ runtime's thread model. The executables
# (the tests, the bundled host) use `posix`, which gives the runtime, the
# standard library's threads and GoogleTest their mutexes through winpthreads.
# The module itself is built apart with `win32` (src/module/CMakeLists.txt):
# a statically linked winpthreads takes a thread-local storage slot at every
# load and never gives it back, so that a process which loads and unloads the
# module about a thousand times runs out of slots and aborts.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QJ412_MINGW_PREFIX i686-w64-mingw32)
if(NOT DEFINED QJ412_MINGW_THREADS)
  set(QJ412_MINGW_THREADS posix)
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES QJ412_MINGW_THREADS)
set(CMAKE_C_COMPILER ${QJ412_MINGW_PREFIX}-gcc-${QJ412_MINGW_THREADS})
set(CMAKE_CXX_COMPILER ${QJ412_MINGW_PREFIX}-g++-${QJ412_MINGW_THREADS})
set(CMAKE_RC_COMPILER ${QJ412_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QJ412_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# The Windows executables built here (the tests) run under Wine.
find_program(QJ412_WINE wine)
if(QJ412_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QJ412_WINE})
endif()
