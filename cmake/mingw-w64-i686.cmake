# Cross-compiles the 32-bit Windows DLL with mingw-w64. The posix thread model
# gives the C++ runtime (and GoogleTest) its mutexes; the runtime is linked
# statically, so the DLL still imports only Windows system DLLs.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QJ412_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${QJ412_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QJ412_MINGW_PREFIX}-g++-posix)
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
