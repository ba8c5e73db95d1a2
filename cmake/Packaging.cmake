# The Debian package: `scripts/package` runs cpack on a Release tree.
# dpkg-shlibdeps finds the libraries the programs link; what they load at run
# time (the Qt SQL drivers, the window-system plugins, the Chinese Qt
# dialogs) is named here, and so are the web server's libraries.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pbxconsole)
set(CPACK_PACKAGE_VENDOR "Veltrano")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Management console for a small private telephone exchange")
set(CPACK_PACKAGE_DESCRIPTION
  "Console for the hotel front desk or office administrator of a small PBX (up to 256
extensions and 32 trunks): live status board, call records and charges, caller
log, wake-up calls, exchange programming and traffic statistics. Includes
pbxsim, a simulator of the exchange for trying the console out.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "PBX console developers <pbxconsole@localhost>")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "libqt6sql6-sqlite, libqt6sql6-psql, qt6-translations-l10n, qt6-qpa-plugins, libqt6httpserver6, libqt6websockets6")
# MP3 voice prompts, Chinese captions on a system without CJK fonts, and
# pg_dump / pg_restore for backing up and restoring a server database.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS
  "gstreamer1.0-plugins-good, fonts-wqy-zenhei | fonts-noto-cjk, postgresql-client")
set(CPACK_STRIP_FILES ON)
include(CPack)
