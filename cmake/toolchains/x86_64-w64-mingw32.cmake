# Cross-builds the native Windows program with Debian's mingw-w64 (g++-mingw-w64-x86-64):
#   cmake -S . -B build-windows -G Ninja --toolchain cmake/toolchains/x86_64-w64-mingw32.cmake
# The posix-threads variant of the compiler: GoogleTest needs std::mutex, which the win32
# variant lacks; the program links its thread library statically, so no DLL comes with it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VEXLOMAR_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VEXLOMAR_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VEXLOMAR_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${VEXLOMAR_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${VEXLOMAR_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Test programs run under wine when it is installed; WINEPREFIX and WINEDEBUG come from the
# environment of whoever runs them. Wine maps a few pages at fixed addresses, which a
# randomised address space now and then already holds ("failed to map the shared user
# data"): it runs without address randomisation.
find_program(VEXLOMAR_WINE NAMES wine)
find_program(VEXLOMAR_SETARCH NAMES setarch)
if(VEXLOMAR_WINE AND VEXLOMAR_SETARCH)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXLOMAR_SETARCH} -R ${VEXLOMAR_WINE})
elseif(VEXLOMAR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXLOMAR_WINE})
endif()

