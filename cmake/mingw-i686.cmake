# Cross-compiling for 32-bit Windows with Debian's mingw-w64 (posix threads
# variant, which has std::thread for the tests).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)
set(ZOF_MINGW_PREFIX i686-w64-mingw32)
set(CMAKE_C_COMPILER ${ZOF_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZOF_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ZOF_MINGW_PREFIX}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${ZOF_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Tests run under wine through a wrapper that uses the project's own prefix.
get_filename_component(_zof_root "${CMAKE_CURRENT_LIST_DIR}/.." ABSOLUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR "${_zof_root}/scripts/wine-run")
