# Installs a build folder under a scratch prefix as `make install` does and checks what lands
# there: the program, its compressed manual page, its copyright file and the examples, each open
# to everyone although the build folder may have been made under umask 077. Then uninstalls it
# as `make uninstall` does, which must leave exactly what was there before: the files of other
# programs, and the shared folders on the way.
#
#   cmake -DBUILD_DIR=... -DPREFIX=... -P CheckInstall.cmake
set(script "${CMAKE_CURRENT_LIST_DIR}/../scripts/install.sh")
file(REMOVE_RECURSE "${PREFIX}")
# Another program's files, open to everyone as an install under umask 022 makes them.
execute_process(COMMAND sh -c [[umask 022 && mkdir -p "$1/bin" "$1/share/doc/another-program" &&
                                 echo > "$1/bin/another-program" && echo > "$1/share/doc/another-program/README"]]
                        sh "${PREFIX}" COMMAND_ERROR_IS_FATAL ANY)

# The paths go to the script as arguments; a package's /usr/bin/vexlomar on this machine may
# give a warning, which is no failure.
function(run_script)
  execute_process(COMMAND bash "${script}" ${ARGV} "${BUILD_DIR}" "${PREFIX}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "scripts/install.sh ${ARGV} failed (${status}):\n${output}")
  endif()
endfunction()

# Every file and folder below the prefix, as "path kind".
function(list_prefix result)
  execute_process(COMMAND find "${PREFIX}" -mindepth 1 -printf "%P %y\n"
                  OUTPUT_VARIABLE listing OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" listing "${listing}")
  list(SORT listing)
  set(${result} "${listing}" PARENT_SCOPE)
endfunction()

list_prefix(before)
run_script()

set(problems "")
foreach(file IN ITEMS bin/vexlomar share/man/man1/vexlomar.1.gz share/doc/vexlomar/copyright
                      share/doc/vexlomar/examples/vexlomar.crontab share/doc/vexlomar/examples/vexlomar.service
                      share/doc/vexlomar/examples/vexlomar.timer share/doc/vexlomar/examples/board/VEXLOMAR.DAT
                      share/doc/vexlomar/examples/board/vexlomar.cfg)
  if(NOT EXISTS "${PREFIX}/${file}" OR IS_DIRECTORY "${PREFIX}/${file}")
    string(APPEND problems "no file at ${file}\n")
  endif()
endforeach()
set(page "${PREFIX}/share/man/man1/vexlomar.1.gz")
if(EXISTS "${page}")
  # gzip's magic number and method, then no flags (no file name stored) and no time.
  file(READ "${page}" header LIMIT 8 HEX)
  if(NOT header STREQUAL "1f8b080000000000")
    string(APPEND problems "share/man/man1/vexlomar.1.gz does not start as gzip -n writes (${header})\n")
  endif()
endif()

# Folders everyone may enter and read, files everyone may read, the program everyone may run.
execute_process(
  COMMAND find "${PREFIX}" -mindepth 1
          ( -type d ! -perm -0555 ) -o ( -type f ! -perm -0444 ) -o ( -path "*/bin/vexlomar" ! -perm -0111 )
  RESULT_VARIABLE status OUTPUT_VARIABLE closed ERROR_VARIABLE closed)
if(NOT status EQUAL 0 OR NOT closed STREQUAL "")
  string(APPEND problems "not open to everyone:\n${closed}")
endif()

run_script(--uninstall)
list_prefix(after)
# The shared folders that installing made on the way stay, as a package's removal leaves them.
list(APPEND before "share/man d" "share/man/man1 d")
list(SORT before)
if(NOT after STREQUAL before)
  string(REPLACE ";" "\n  " before "${before}")
  string(REPLACE ";" "\n  " after "${after}")
  string(APPEND problems "after uninstalling, the prefix holds\n  ${after}\nand not as before\n  ${before}\n")
endif()

file(REMOVE_RECURSE "${PREFIX}")
if(NOT problems STREQUAL "")
  message(FATAL_ERROR "${problems}")
endif()
