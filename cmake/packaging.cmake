# A Debian package: `cpack -G DEB` in the build folder. Everything lives in
# /opt/albumatic; the menu entry is linked into the system's menus on install.
set(CPACK_PACKAGE_NAME albumatic)
set(CPACK_PACKAGE_VENDOR "Albumatic")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Turns a folder of pictures into HTML gallery pages with thumbnails")
set(CPACK_PACKAGE_CONTACT "Albumatic maintainers <albumatic@localhost>")
set(CPACK_PACKAGING_INSTALL_PREFIX /opt/albumatic)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "xdg-utils")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
    ${CMAKE_CURRENT_LIST_DIR}/debian/postinst ${CMAKE_CURRENT_LIST_DIR}/debian/prerm)
set(CPACK_GENERATOR DEB)
include(CPack)
