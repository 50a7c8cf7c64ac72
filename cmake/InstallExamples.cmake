# Run by `cmake --install` (make install, and CPack's staging for the package): installs the
# example nightly events. They name the program where `make install` puts it by default,
# /usr/local/bin/vexlomar; the copies installed name it where this install puts it (the
# package's /usr/bin, a PREFIX of one's own). A path that a crontab or a unit file would have
# to quote is not written in: the SysOp is told to.
#
# Set by the install rule: examples_source, examples_made (a folder of the build for the
# copies), examples_bindir and examples_docdir (relative to the prefix).
set(program "${CMAKE_INSTALL_PREFIX}/${examples_bindir}/vexlomar")
set(rewrite TRUE)
if(NOT program MATCHES "^[A-Za-z0-9/._+-]+$")
  set(rewrite FALSE)
  message(WARNING "The example nightly events installed in ${CMAKE_INSTALL_PREFIX}/${examples_docdir}/examples "
                  "name /usr/local/bin/vexlomar: write the program's path in them, quoted: ${program}")
endif()
# The copies for each place installed to are made apart (and removed once in place), so that
# installs made at the same time, as the tests make them, do not take each other's.
string(MD5 place "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(examples_made "${examples_made}-${place}")
file(MAKE_DIRECTORY "${examples_made}")
set(copies "")
foreach(name IN ITEMS vexlomar.crontab vexlomar.service vexlomar.timer)
  file(READ "${examples_source}/${name}" text)
  if(rewrite)
    string(REPLACE "/usr/local/bin/vexlomar" "${program}" text "${text}")
  endif()
  file(WRITE "${examples_made}/${name}" "${text}")
  list(APPEND copies "${examples_made}/${name}")
endforeach()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${examples_docdir}/examples" TYPE FILE FILES ${copies})
file(REMOVE_RECURSE "${examples_made}")
