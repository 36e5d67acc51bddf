# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (g++-mingw-w64-x86-64-posix):
#   cmake -S tests/windows -B build/windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake
# The posix thread model, since the core uses std::thread and std::mutex, which GCC 12's win32
# model lacks.
#   KESTRUNE_WINDOWS_LIBRARIES      the prefix scripts/windows-libraries built (Qt, libcurl, ...), searched
#                                   besides MinGW's own folder
#   KESTRUNE_MINGW_SHARED_RUNTIME   ON: programs and DLLs use the compiler's runtime DLLs, shipped beside
#                                   them, so that Qt's DLLs and the launcher share one C++ runtime.
#                                   OFF (default): linked statically, for test programs that run alone
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(KESTRUNE_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${KESTRUNE_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${KESTRUNE_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${KESTRUNE_MINGW_PREFIX}-windres)
# Checks of the compiler see the same settings as the project.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES KESTRUNE_WINDOWS_LIBRARIES KESTRUNE_MINGW_SHARED_RUNTIME)

set(CMAKE_FIND_ROOT_PATH /usr/${KESTRUNE_MINGW_PREFIX} ${KESTRUNE_WINDOWS_LIBRARIES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

if(NOT KESTRUNE_MINGW_SHARED_RUNTIME)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
  set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
endif()

# Programs built here run under Wine: ctest and try_run go through it.
find_program(KESTRUNE_WINE NAMES wine wine64)
if(KESTRUNE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KESTRUNE_WINE})
endif()
