# The Debian package, made by `cpack -G DEB` in a build configured for /usr (tools/build-deb).

# The changelog's newest entry must be this version, which the package carries.
file(STRINGS ${PROJECT_SOURCE_DIR}/debian/changelog newest_entry LIMIT_COUNT 1)
if(NOT newest_entry MATCHES "^kwikup \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "debian/changelog begins with \"${newest_entry}\", not version ${PROJECT_VERSION}")
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kwikup)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_PACKAGE_CONTACT "Seed 77c3e1e0 maintainers <maintainers@users.noreply.c-seed-77c3e1e0.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "prepares 7plus uploads and info mails for a packet-radio mailbox")
# The extended description; CPack indents its lines and marks the empty one.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "kwikup asks for the mailbox send command, the file to send and a short
description, then writes the 7plus template, an info mail and a batch that
encodes the file and joins the messages and the mail into tsthost.in, the
file the packet terminal sends.

The package also holds 7plus, which encodes, decodes and mends 7plus
transfers with error reports and correction files, compatible with 7plus 2.2.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION hamradio)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
