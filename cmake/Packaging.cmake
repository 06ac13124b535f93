# Desktop integration, manual pages and the Debian package.
#
# `cmake --install` puts the program in bin/, its manual page in share/man/man1, the desktop entry
# in share/applications, the AppStream metainfo in share/metainfo, the icon, in several sizes drawn
# by pelrin-art from the program's own icon design, in the hicolor theme, and the copyright file and
# changelog in share/doc/pelrin. CPack turns the same install tree into a .deb whose dependencies
# dpkg-shlibdeps reads off the binary (on Debian 12 the X11 platform plugin comes with libqt6gui6;
# TagLib, which pelrin and pelrin-cli link for the title tags, comes in as libtag1v5).
# scripts/test-deb.sh runs lintian on the .deb and proves in a clean Debian 12 chroot that the
# dependencies are enough.

find_program(PELRIN_GZIP gzip REQUIRED)

# Installs the manual page PAGE (a roff file such as man/pelrin.1, relative to the top source
# folder) into share/man/manN, N being the section that ends its name. @PROJECT_VERSION@ in the page
# becomes the version. A page whose file name ends in .in (man/pelrin-cli.1.in) is a template that
# is read only this way; the page is installed without that ending. The page is gzipped at build time with -9n, as Debian wants it: -n leaves
# out the file name and time, so the same page always gives the same bytes.
function(pelrin_install_manpage page)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE "\\.in$" "" name ${name})
  if(NOT name MATCHES "\\.([1-9])[a-z]*$")
    message(FATAL_ERROR "pelrin_install_manpage: ${page} does not end in a manual section (.1 to .9)")
  endif()
  set(section ${CMAKE_MATCH_1})
  set(dir ${PROJECT_BINARY_DIR}/man)
  configure_file(${PROJECT_SOURCE_DIR}/${page} ${dir}/${name} @ONLY)
  add_custom_command(
    OUTPUT ${dir}/${name}.gz
    COMMAND ${PELRIN_GZIP} -9nkf ${name}
    WORKING_DIRECTORY ${dir}
    DEPENDS ${dir}/${name}
    COMMENT "Compressing the manual page ${name}"
    VERBATIM)
  add_custom_target(pelrin_manpage_${name} ALL DEPENDS ${dir}/${name}.gz)
  install(FILES ${dir}/${name}.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()

pelrin_install_manpage(man/pelrin.1)
pelrin_install_manpage(man/pelrin-cli.1.in)
install(FILES ${PROJECT_SOURCE_DIR}/res/completion/pelrin-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
# zsh and fish read completions of packaged programs from their vendor folders.
install(FILES ${PROJECT_SOURCE_DIR}/res/completion/_pelrin-cli
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${PROJECT_SOURCE_DIR}/res/completion/pelrin-cli.fish
        DESTINATION ${CMAKE_INSTALL_DATADIR}/fish/vendor_completions.d)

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

# The package's contact in the control file; res/debian/changelog signs its entries with the same
# address. The project has no mail domain of its own; the reserved top-level domain .invalid never
# resolves, so this names no one else's mailbox (lintian accepts it, where it rejects localhost).
set(PELRIN_MAINTAINER "The PelRin project <pelrin@pelrin.invalid>")

# Debian's documentation files: the copyright file is the licence as it stands (it names the
# copyright holder and gives the whole MIT text), the changelog is in Debian's changelog format and
# gzipped with -9n like the manual pages. Its latest entry must be for the version being built.
set(PELRIN_CHANGELOG ${PROJECT_SOURCE_DIR}/res/debian/changelog)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PELRIN_CHANGELOG})
file(STRINGS ${PELRIN_CHANGELOG} PELRIN_CHANGELOG_HEAD LIMIT_COUNT 1)
string(REPLACE "." "\\." PELRIN_VERSION_PATTERN ${PROJECT_VERSION})
if(NOT PELRIN_CHANGELOG_HEAD MATCHES "^pelrin \\(${PELRIN_VERSION_PATTERN}\\) ")
  message(FATAL_ERROR "res/debian/changelog starts with \"${PELRIN_CHANGELOG_HEAD}\"; "
                      "its first entry must be for pelrin ${PROJECT_VERSION}")
endif()
set(PELRIN_PACKAGE_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/pelrin)
set(PELRIN_DOC_BUILD_DIR ${PROJECT_BINARY_DIR}/doc)
file(MAKE_DIRECTORY ${PELRIN_DOC_BUILD_DIR})
add_custom_command(
  OUTPUT ${PELRIN_DOC_BUILD_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -E copy ${PELRIN_CHANGELOG} changelog
  COMMAND ${PELRIN_GZIP} -9nf changelog
  WORKING_DIRECTORY ${PELRIN_DOC_BUILD_DIR}
  DEPENDS ${PELRIN_CHANGELOG}
  COMMENT "Compressing the Debian changelog"
  VERBATIM)
add_custom_target(pelrin_changelog ALL DEPENDS ${PELRIN_DOC_BUILD_DIR}/changelog.gz)
install(FILES ${PELRIN_DOC_BUILD_DIR}/changelog.gz DESTINATION ${PELRIN_PACKAGE_DOC_DIR})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${PELRIN_PACKAGE_DOC_DIR} RENAME copyright)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelrin)
set(CPACK_PACKAGE_VENDOR "The PelRin project")
set(CPACK_PACKAGE_CONTACT "${PELRIN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Filename numeral remover")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# CPack puts the summary above this text as the synopsis line and indents each line by one space;
# a line of its own must not start with a space, or Debian shows it as preformatted text.
string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "PelRin removes the leading track numbers from the names of music files\n"
    "across a whole directory tree, asks when a name would be empty or is taken,\n"
    "never overwrites a file and logs every outcome in results.txt.")
# Depends: every shared library the programs link, Qt 6 and TagLib (libtag1v5) among them, read off
# the binaries; a Depends written by hand would only repeat these or fall behind them.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)
