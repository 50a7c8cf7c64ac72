# Installs a build folder under a scratch prefix the way `make install` does and checks what
# lands there: the program, its compressed manual page and its copyright file, each open to
# everyone although the build folder may have been made under umask 077.
#
#   cmake -DBUILD_DIR=... -DPREFIX=... -P CheckInstall.cmake
file(REMOVE_RECURSE "${PREFIX}")
# CMake makes the folders on the way with the umask's bits, so `make install` sets umask 022;
# the paths go to the shell as arguments.
execute_process(COMMAND sh -c "umask 022 && exec \"$@\"" sh
                        "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}"
                RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cmake --install failed (${status}):\n${output}")
endif()

set(problems "")
if(NOT EXISTS "${PREFIX}/bin/vexlomar" OR IS_DIRECTORY "${PREFIX}/bin/vexlomar")
  string(APPEND problems "no program at bin/vexlomar\n")
endif()
set(page "${PREFIX}/share/man/man1/vexlomar.1.gz")
if(NOT EXISTS "${page}")
  string(APPEND problems "no manual page at share/man/man1/vexlomar.1.gz\n")
else()
  # gzip's magic number and method, then no flags (no file name stored) and no time.
  file(READ "${page}" header LIMIT 8 HEX)
  if(NOT header STREQUAL "1f8b080000000000")
    string(APPEND problems "share/man/man1/vexlomar.1.gz does not start as gzip -n writes (${header})\n")
  endif()
endif()
if(NOT EXISTS "${PREFIX}/share/doc/vexlomar/copyright")
  string(APPEND problems "no copyright file at share/doc/vexlomar/copyright\n")
endif()

# Folders everyone may enter and read, files everyone may read, the program everyone may run.
execute_process(
  COMMAND find "${PREFIX}" -mindepth 1
          ( -type d ! -perm -0555 ) -o ( -type f ! -perm -0444 ) -o ( -path "*/bin/*" ! -perm -0111 )
  RESULT_VARIABLE status OUTPUT_VARIABLE closed ERROR_VARIABLE closed)
if(NOT status EQUAL 0 OR NOT closed STREQUAL "")
  string(APPEND problems "not open to everyone:\n${closed}")
endif()

file(REMOVE_RECURSE "${PREFIX}")
if(NOT problems STREQUAL "")
  message(FATAL_ERROR "${problems}")
endif()
