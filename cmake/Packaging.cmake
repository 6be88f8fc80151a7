# Installation under the prefix, the Debian package (cpack -G DEB) and their tests.
include(GNUInstallDirs)

set(QX_PACKAGE qx284-config)
set(QX_PACKAGING ${CMAKE_SOURCE_DIR}/packaging)
set(QX_GENERATED ${CMAKE_BINARY_DIR}/packaging)
set(QX_DOCDIR ${CMAKE_INSTALL_DATADIR}/doc/${QX_PACKAGE})
set(QX_DEBIAN_RELEASE 1)
file(MAKE_DIRECTORY ${QX_GENERATED})

# There is no public home yet: the screenshots' addresses are a placeholder under a reserved
# example domain until the repository's docs/ pictures are published somewhere.
set(QX_SCREENSHOT_BASE_URL "https://example.org/qx284-config/" CACHE STRING
  "Web address (ending in /) under which the repository's files are published; AppStream screenshots point at its docs/ pictures")

# The latest entry of the Debian changelog dates the manual pages and the AppStream release,
# so that a rebuild of the same version gives the same files.
file(STRINGS ${QX_PACKAGING}/changelog QX_CHANGELOG_HEADS REGEX "^[a-z0-9]")
file(STRINGS ${QX_PACKAGING}/changelog QX_CHANGELOG_TRAILERS REGEX "^ -- ")
list(GET QX_CHANGELOG_HEADS 0 QX_CHANGELOG_HEAD)
list(GET QX_CHANGELOG_TRAILERS 0 QX_CHANGELOG_TRAILER)
string(REGEX REPLACE "^[^(]*\\(([^)]*)\\).*" "\\1" QX_CHANGELOG_VERSION "${QX_CHANGELOG_HEAD}")
if(NOT QX_CHANGELOG_VERSION STREQUAL "${PROJECT_VERSION}-${QX_DEBIAN_RELEASE}")
  message(WARNING "packaging/changelog: its latest entry is ${QX_CHANGELOG_VERSION}, the package "
    "is ${PROJECT_VERSION}-${QX_DEBIAN_RELEASE}: add an entry for it (dch -v)")
endif()
string(REGEX REPLACE "^.*>  " "" QX_CHANGELOG_DATE "${QX_CHANGELOG_TRAILER}")
function(qx_date variable)
  execute_process(COMMAND env LC_ALL=C date -u ${ARGN} OUTPUT_VARIABLE value
    RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(failed)
    message(FATAL_ERROR "packaging/changelog: cannot read the date \"${QX_CHANGELOG_DATE}\"")
  endif()
  set(${variable} ${value} PARENT_SCOPE)
endfunction()
qx_date(QX_SOURCE_DATE_EPOCH -d "${QX_CHANGELOG_DATE}" +%s)
qx_date(QX_RELEASE_DATE -d @${QX_SOURCE_DATE_EPOCH} +%Y-%m-%d)
# The date as help2man writes it, so that every page carries the same one.
qx_date(QX_MANUAL_DATE -d @${QX_SOURCE_DATE_EPOCH} "+%B %Y")

# Files that Debian wants gzipped (manual pages, the changelog): gzip -9n, no name or time
# stamp inside, so the same input gives the same bytes.
set(QX_PACKAGING_FILES)
function(qx_gzip plain)
  add_custom_command(OUTPUT ${plain}.gz
    COMMAND gzip -9nkf ${plain}
    DEPENDS ${plain}
    VERBATIM)
  set(QX_PACKAGING_FILES ${QX_PACKAGING_FILES} ${plain}.gz PARENT_SCOPE)
endfunction()

# Manual pages, section 1: one for every program installed.
function(qx_manual_page page)
  qx_gzip(${QX_GENERATED}/${page}.1)
  set(QX_PACKAGING_FILES ${QX_PACKAGING_FILES} PARENT_SCOPE)
  install(FILES ${QX_GENERATED}/${page}.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endfunction()

# A program whose --help documents it gets its page from help2man, at build time:
#   qx_manual_from_help(TARGET "what it is, for the NAME line")
# packaging/TARGET.h2m, when present, adds sections (help2man --include).
find_program(QX_HELP2MAN help2man)
if(NOT QX_HELP2MAN)
  message(FATAL_ERROR "help2man is missing (apt-get install help2man; scripts/deps.sh lists it)")
endif()
function(qx_manual_from_help target name)
  set(page ${QX_GENERATED}/${target}.1)
  set(include)
  set(sections)
  if(EXISTS ${QX_PACKAGING}/${target}.h2m)
    set(sections ${QX_PACKAGING}/${target}.h2m)
    set(include --include=${sections})
  endif()
  add_custom_command(OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E env SOURCE_DATE_EPOCH=${QX_SOURCE_DATE_EPOCH}
      QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8
      ${QX_HELP2MAN} --locale=C.UTF-8 --no-info --section=1 --version-string=${PROJECT_VERSION}
      --name=${name} ${include} --output=${page} $<TARGET_FILE:${target}>
    DEPENDS ${target} ${sections}
    COMMENT "Manual page of ${target} from its --help"
    VERBATIM)
  qx_manual_page(${target})
  set(QX_PACKAGING_FILES ${QX_PACKAGING_FILES} PARENT_SCOPE)
endfunction()

configure_file(${QX_PACKAGING}/qx284-config.1.in ${QX_GENERATED}/qx284-config.1 @ONLY)
qx_manual_page(qx284-config)
qx_manual_from_help(radiosim "a simulated QX284 radio on a pseudo-terminal")
qx_manual_from_help(qx284 "command-line bench tool for QX284 radios: reads them, flashes many at once")

configure_file(${QX_PACKAGING}/changelog ${QX_GENERATED}/changelog.Debian COPYONLY)
qx_gzip(${QX_GENERATED}/changelog.Debian)
set(QX_APPSTREAM_ID org.example.qx284_config)
configure_file(${QX_PACKAGING}/${QX_APPSTREAM_ID}.metainfo.xml.in
  ${QX_GENERATED}/${QX_APPSTREAM_ID}.metainfo.xml @ONLY)
add_custom_target(packaging-files ALL DEPENDS ${QX_PACKAGING_FILES})

install(TARGETS qx284-config qx284 radiosim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${QX_PACKAGING}/qx284-config.desktop
  DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${QX_GENERATED}/${QX_APPSTREAM_ID}.metainfo.xml
  DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${QX_PACKAGING}/qx284-config.svg
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
# Rendered from the SVG: rsvg-convert -w 256 -h 256 qx284-config.svg -o qx284-config.png
install(FILES ${QX_PACKAGING}/qx284-config.png
  DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${CMAKE_SOURCE_DIR}/README.md ${QX_PACKAGING}/copyright
  ${QX_GENERATED}/changelog.Debian.gz
  DESTINATION ${QX_DOCDIR})
install(FILES ${QX_PACKAGING}/lintian-overrides
  DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME ${QX_PACKAGE})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${QX_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
# The project has no mail address of its own yet: a reserved example domain, which lintian
# accepts and which delivers nowhere. Set the real one here when there is one. (Not the cached
# CPACK_PACKAGE_CONTACT of earlier builds, which held a local address that lintian refuses.)
set(QX_MAINTAINER "QX284 Configuration developers <qx284-config@example.org>"
  CACHE STRING "Maintainer field of the Debian package")
set(CPACK_PACKAGE_CONTACT "${QX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "programming and service tool for QX284 mesh-radio alarm transceivers")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "A technician plugs one radio into the PC through the programming cable (a\n"
  "serial port) and reads its identity and parameters, configures it step by\n"
  "step (ID, RF channel, password, partitions and client codes), operates it in\n"
  "the field (bypass relay, PGM output, noise and diagnostic readings) and loads\n"
  "new firmware into it.\n"
  "\n"
  "Includes qx284, a command-line program for the bench that reads radios and\n"
  "loads firmware into several at once, and radiosim, a simulated radio on a\n"
  "pseudo-terminal.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE ${QX_DEBIAN_RELEASE})
set(CPACK_DEBIAN_PACKAGE_SECTION electronics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends from the libraries the binaries link (dpkg-shlibdeps), and what the tool loads by
# name at run time: Qt's platform plugins (on Debian 12 the X11 one comes with libqt6gui6,
# qt6-qpa-plugins holds the others, such as VNC for -platform vnc) and the fonts the window
# is laid out with (Carlito for Calibri, DejaVu Sans and DejaVu Sans Condensed for the rest,
# DejaVu Sans Mono for the log). With other fonts the window's captions may not fit.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS
  "qt6-qpa-plugins, fonts-crosextra-carlito, fonts-dejavu-core, fonts-dejavu-extra")
include(CPack)

# Tests: the install under a temporary prefix and the serial-port permission message.
add_executable(openport tests/install/openport.cpp)
target_link_libraries(openport PRIVATE qx284line util)
set_target_properties(openport PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
# The end-to-end tests on the portable line open the port with it too.
if(QX_PORTABLE_TESTS)
  add_executable(openport_portable tests/install/openport.cpp)
  target_link_libraries(openport_portable PRIVATE qx284line_portable util)
  set_target_properties(openport_portable PROPERTIES OUTPUT_NAME openport
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests-portable)
endif()

add_test(NAME install/prefix
  COMMAND ${CMAKE_SOURCE_DIR}/tests/install/check-install.sh ${CMAKE_BINARY_DIR})
add_test(NAME install/port-permission
  COMMAND ${CMAKE_SOURCE_DIR}/tests/install/port-permission.sh $<TARGET_FILE:openport>)
# The same on a device that a killed root program left locked.
add_test(NAME install/port-permission-stale-lock
  COMMAND ${CMAKE_SOURCE_DIR}/tests/install/port-permission.sh $<TARGET_FILE:openport> stale-lock)
set_tests_properties(install/prefix install/port-permission install/port-permission-stale-lock
  PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
# A device that a running program holds: the test skips, saying why.
add_test(NAME install/port-permission-live-lock
  COMMAND ${CMAKE_SOURCE_DIR}/tests/install/port-permission.sh $<TARGET_FILE:openport> live-lock)
set_tests_properties(install/port-permission-live-lock PROPERTIES
  PASS_REGULAR_EXPRESSION "skipped: [^\n]*LCK[.][.]pts_[0-9]+ is held by process [0-9]+ [(]openport[)]"
  SKIP_REGULAR_EXPRESSION "skipped: needs root" TIMEOUT 120)
