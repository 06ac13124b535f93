# Desktop integration and the Debian package.
#
# `cmake --install` puts the program in bin/, the desktop entry in share/applications, the AppStream
# metainfo in share/metainfo and the icon, in several sizes drawn by pelrin-art from the program's
# own icon design, in the hicolor theme. CPack turns the same install tree into a .deb whose
# dependencies dpkg-shlibdeps reads off the binary (on Debian 12 the X11 platform plugin comes with
# libqt6gui6). scripts/test-deb.sh proves in a clean Debian 12 chroot that they are enough.

set(PELRIN_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/res/desktop)
install(FILES ${PELRIN_DESKTOP_DIR}/pelrin.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${PELRIN_DESKTOP_DIR}/org.pelrin.pelrin.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

if(TARGET pelrin-art)
  set(PELRIN_ICON_SIZES 32 48 64 128 256)
  set(PELRIN_ICON_DIR ${CMAKE_CURRENT_BINARY_DIR}/icons)
  set(PELRIN_ICON_FILES)
  foreach(size IN LISTS PELRIN_ICON_SIZES)
    list(APPEND PELRIN_ICON_FILES ${PELRIN_ICON_DIR}/icon-4-${size}.png)
  endforeach()
  add_custom_command(
    OUTPUT ${PELRIN_ICON_FILES}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${PELRIN_ICON_DIR}
    COMMAND ${CMAKE_COMMAND} -E env QT_QPA_PLATFORM=offscreen $<TARGET_FILE:pelrin-art> ${PELRIN_ICON_DIR}
    DEPENDS pelrin-art
    COMMENT "Drawing the desktop icons"
    VERBATIM)
  add_custom_target(pelrin_desktop_icons ALL DEPENDS ${PELRIN_ICON_FILES})
  foreach(size IN LISTS PELRIN_ICON_SIZES)
    install(FILES ${PELRIN_ICON_DIR}/icon-4-${size}.png
            DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            RENAME pelrin.png)
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelrin)
set(CPACK_PACKAGE_VENDOR "The PelRin project")
set(CPACK_PACKAGE_CONTACT "The PelRin project <pelrin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Filename numeral remover")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Filename numeral remover\n PelRin removes the leading track numbers from the names of music files\n across a whole directory tree, asks when a name would be empty or is taken,\n never overwrites a file and logs every outcome in results.txt.")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
