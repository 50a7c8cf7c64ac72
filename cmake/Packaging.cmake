# What `cmake --install` puts beside the program, and the Debian package made of it
# (`make package`: CPack's DEB generator over the same install rules).
include(GNUInstallDirs)

install(TARGETS vexlomar RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The manual page goes in compressed, as man-db reads it and Debian's policy wants it;
# -n leaves out the name and time, so the same page always gives the same bytes.
set(VEXLOMAR_MAN_PAGE ${PROJECT_SOURCE_DIR}/doc/vexlomar.1)
find_program(GZIP_PROGRAM gzip REQUIRED)
set(compressed ${PROJECT_BINARY_DIR}/man/vexlomar.1.gz)
add_custom_command(OUTPUT ${compressed}
  COMMAND ${CMAKE_COMMAND} -E copy ${VEXLOMAR_MAN_PAGE} ${PROJECT_BINARY_DIR}/man/vexlomar.1
  COMMAND ${GZIP_PROGRAM} -9nf ${PROJECT_BINARY_DIR}/man/vexlomar.1
  DEPENDS ${VEXLOMAR_MAN_PAGE}
  COMMENT "Compressing the manual page"
  VERBATIM)
add_custom_target(vexlomar_man_page ALL DEPENDS ${compressed})
install(FILES ${compressed} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vexlomar)
set(CPACK_PACKAGE_VENDOR "Quorvane Tags developers")
set(CPACK_PACKAGE_CONTACT "Quorvane Tags developers")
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
# A static program needs no library at run time, so the package depends on nothing; a
# dynamic one gets its dependencies from the libraries it links.
if(VEXLOMAR_LINKS_STATIC)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
else()
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()
include(CPack)
