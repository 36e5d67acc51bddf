# Installation and the Debian package: `cmake --install` lays the launcher out as a system
# package does, and CPack turns the same layout into a .deb.
#
#   bin/kestrune-launcher
#   share/kestrune-launcher/resources/          found by the launcher as <its folder>/../share/...
#   share/applications/kestrune-launcher.desktop
#   share/icons/hicolor/256x256/apps/kestrune-launcher.png

# Fixed folder names, not GNUInstallDirs: the launcher finds its resources by this exact relation
# between bin/ and share/.
install(TARGETS kestrune-launcher RUNTIME DESTINATION bin)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/resources/ DESTINATION share/kestrune-launcher/resources)
install(FILES ${CMAKE_SOURCE_DIR}/packaging/kestrune-launcher.desktop DESTINATION share/applications)
install(FILES ${CMAKE_SOURCE_DIR}/resources/logo.png DESTINATION share/icons/hicolor/256x256/apps
  RENAME kestrune-launcher.png)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kestrune-launcher)
set(CPACK_PACKAGE_VENDOR "Tavlen")
set(CPACK_PACKAGE_CONTACT "Kestrune launcher team <launcher@kestrune.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "launcher of the game Kestrune")
set(CPACK_PACKAGE_DESCRIPTION "Keeps a per-user copy of the game Kestrune in step with the release that
its web site publishes, starts the game and shows the game's news.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "${KESTRUNE_SITE_BASE_URL}")
# The linked libraries come from dpkg-shlibdeps. It cannot see libcurl, libzip and libcrypto, which
# the launcher opens at first use (cmake/FirstUseLibraries.cmake), so their packages are named here.
# HTTPS needs the system's CA store, which no library pulls in. Liberation Sans stands in for Arial,
# and xdg-open opens links outside a desktop.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "ca-certificates, ${KESTRUNE_FIRST_USE_DEBIAN_PACKAGES}")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-liberation2, xdg-utils")
include(CPack)
