# Debian packages, one per install component:
#   libruvo-oxa0     the shared libraries
#   libruvo-oxa-dev  headers, archives, pkg-config and CMake package files
#   ruvo-oxa         the command line and its man page
# Build them from a tree configured with the install prefix /usr (the
# `package` preset): cmake --build --preset package --target package
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ruvo-oxa)
set(CPACK_PACKAGE_VENDOR "ruvo-oxa developers")
set(CPACK_PACKAGE_CONTACT "ruvo-oxa developers <ruvo-oxa@localhost>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX ${CMAKE_INSTALL_PREFIX})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL runtime dev cli)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
# dpkg-shlibdeps finds the libraries each package's binaries load
# (libutf8proc, the C++ runtime, the C library).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)

set(RUVO_DEB_RUNTIME libruvo-oxa${PROJECT_VERSION_MAJOR})
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME ${RUVO_DEB_RUNTIME})
set(CPACK_DEBIAN_RUNTIME_DESCRIPTION
  "CommonMark parser and renderer (shared libraries)\n\
Parses CommonMark into an editable tree and renders it as HTML, XML,\n\
CommonMark, plain text, LaTeX and man. The extension library adds pipe\n\
tables, strikethrough, bare-URL autolinks and a raw-HTML tag filter.")

set(CPACK_DEBIAN_DEV_PACKAGE_NAME libruvo-oxa-dev)
set(CPACK_DEBIAN_DEV_PACKAGE_SECTION libdevel)
# The static libraries need libutf8proc's archive or shared library link.
set(CPACK_DEBIAN_DEV_PACKAGE_DEPENDS
  "${RUVO_DEB_RUNTIME} (= ${PROJECT_VERSION}), libutf8proc-dev")
set(CPACK_DEBIAN_DEV_DESCRIPTION
  "CommonMark parser and renderer (development files)\n\
Headers, static libraries, pkg-config files (ruvo-oxa, ruvo-oxaextensions)\n\
and the CMake package ruvo-oxa for building programs with ruvo-oxa.")

set(CPACK_DEBIAN_CLI_PACKAGE_NAME ruvo-oxa)
set(CPACK_DEBIAN_CLI_PACKAGE_SECTION text)
set(CPACK_DEBIAN_CLI_DESCRIPTION
  "CommonMark converter for the command line\n\
Converts CommonMark, with tables, strikethrough and autolinks, to HTML,\n\
XML, CommonMark, plain text, LaTeX and man, as fragments or complete\n\
documents.")

include(CPack)
