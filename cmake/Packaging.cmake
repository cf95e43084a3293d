# The Debian package. No .rpm: a binary built here links Debian's library
# versions, so a package for an rpm distribution has to be built there.
set(CPACK_PACKAGE_NAME ${VOREL_BINARY_NAME})
set(CPACK_PACKAGE_VENDOR "Vorel")
set(CPACK_PACKAGE_CONTACT "Vorel <desktop@${VOREL_DOMAIN}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Vorel desktop standalone — ${VOREL_PANEL_ID}")
# Debian shows the long description as it is: lines of at most 80 columns.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "Desktop program that opens the ${VOREL_PANEL_NAME_EN} panel of the Vorel\n"
  "platform in a window of its own. The panel page gets native services that a\n"
  "browser tab lacks: a sign-in shared with the platform's other desktop\n"
  "programs and kept in the desktop's secret store, text to speech, window\n"
  "control, its own update, and the installer of the platform's app store.\n"
  "\n"
  "The command line also reports or ends the shared sign-in without opening a\n"
  "window.")
set(CPACK_PACKAGE_HOMEPAGE_URL "https://${VOREL_APP_HOST}/")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_GENERATOR DEB)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${VOREL_PACKAGE_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SECTION web)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "speech-dispatcher, pkexec, xdg-utils, gnome-keyring")
# Folders that dpkg creates itself get the usual modes whatever the umask.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# cpack reads this list back and refuses to package a build with test settings.
set(CPACK_VOREL_TEST_SETTINGS "${VOREL_TEST_SETTINGS}")
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackRefuseTestBuild.cmake)
include(CPack)
