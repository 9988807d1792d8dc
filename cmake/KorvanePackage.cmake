# The Debian package (cpack -G DEB in the build folder): the installed program with its
# dependencies computed from the libraries it links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "Korvane <packages@korvane.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "desktop client of the Korvane online game")
set(CPACK_PACKAGE_DESCRIPTION "The program a Korvane player starts instead of a browser: the
operator's login page in a skinned login window, then the game in a window
of its own, with a settings menu, a tray icon and the Alt+Q boss key.
Flash content plays through Ruffle.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION x11)  # "games" is for programs in /usr/games
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The web-process extension is loaded by WebKit, not linked: its libraries count as well.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
# Only what the program installs: the tests and benchmarks install nothing.
include(CPack)
