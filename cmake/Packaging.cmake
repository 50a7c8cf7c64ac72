# What `cmake --install` puts beside the program, and the Debian package made of it
# (`make package`: CPack's DEB generator over the same install rules).
include(GNUInstallDirs)

install(TARGETS vexlomar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page and the changelog go in compressed, as man-db reads the one and Debian's
# policy wants both; -n leaves out the name and time, so the same file always gives the same
# bytes.
find_program(GZIP_PROGRAM gzip REQUIRED)
set(VEXLOMAR_COMPRESSED "")
foreach(source IN ITEMS vexlomar.1 changelog)
  set(compressed ${PROJECT_BINARY_DIR}/doc/${source}.gz)
  add_custom_command(OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E copy ${PROJECT_SOURCE_DIR}/doc/${source} ${PROJECT_BINARY_DIR}/doc/${source}
    COMMAND ${GZIP_PROGRAM} -9nf ${PROJECT_BINARY_DIR}/doc/${source}
    DEPENDS ${PROJECT_SOURCE_DIR}/doc/${source}
    COMMENT "Compressing doc/${source}"
    VERBATIM)
  list(APPEND VEXLOMAR_COMPRESSED ${compressed})
endforeach()
add_custom_target(vexlomar_docs ALL DEPENDS ${VEXLOMAR_COMPRESSED})
install(FILES ${PROJECT_BINARY_DIR}/doc/vexlomar.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright ${PROJECT_BINARY_DIR}/doc/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The example board, and the nightly events for cron and systemd, each naming the program
# where this install puts it (cmake/InstallExamples.cmake).
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/board DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)
install(CODE "
set(examples_source [==[${PROJECT_SOURCE_DIR}/examples]==])
set(examples_made [==[${PROJECT_BINARY_DIR}/examples-installed]==])
set(examples_bindir [==[${CMAKE_INSTALL_BINDIR}]==])
set(examples_docdir [==[${CMAKE_INSTALL_DOCDIR}]==])
include([==[${PROJECT_SOURCE_DIR}/cmake/InstallExamples.cmake]==])")

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexlomar)
set(CPACK_PACKAGE_VENDOR "Quorvane Tags developers")
set(CPACK_PACKAGE_CONTACT "Quorvane Tags developers <developers@quorvane-tags.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tagline bulletin writer for a bulletin board system")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Each run takes the next line of a tagline list, writes a seven-line bulletin\n\
file for the board to show, remembers its place in a counter file and ends with\n\
a short coloured report on an 80x25 text screen. Run it by hand or from the\n\
board's nightly event.")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# `make package` builds the program linked as Debian's own are, and the package depends on the
# libraries it links (dpkg-shlibdeps); a static program, as `make install` puts in place,
# needs none.
if(VEXLOMAR_LINKS_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
