# Installation (cmake --install), the manual pages and the Debian package (cpack).
#
#   bin/orbisko, bin/orbisko-cli            the programs
#   libexec/orbisko/orbisko-decoder         the picture decoders' helper, where it is built
#   share/orbisko/                          the starting files a user's data folder is filled from
#   share/applications, share/icons/hicolor the menu entry and the icon
#   share/man/man1, share/bash-completion   manual pages and completion for orbisko-cli
include(GNUInstallDirs)

# The running orbisko finds its starting files relative to its own folder, so an installation can
# be moved (cmake --install --prefix, the package's /usr).
file(RELATIVE_PATH orbisko_data_from_bin /p/${CMAKE_INSTALL_BINDIR} /p/${CMAKE_INSTALL_DATADIR}/orbisko)
set_source_files_properties(${PROJECT_SOURCE_DIR}/app/datafolder.cpp DIRECTORY ${PROJECT_SOURCE_DIR}/app
  PROPERTIES COMPILE_DEFINITIONS
  "ORBISKO_DATA_FROM_BIN=\"${orbisko_data_from_bin}\";ORBISKO_SOURCE_RESOURCES=\"${PROJECT_SOURCE_DIR}/resources\"")

# Everything a user runs: scripts/run builds only this.
set(orbisko_programs orbisko orbisko-cli)
if(TARGET orbisko-decoder)
  list(APPEND orbisko_programs orbisko-decoder)
endif()
add_custom_target(programs DEPENDS ${orbisko_programs})

install(TARGETS orbisko orbisko-cli RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET orbisko-decoder)
  install(TARGETS orbisko-decoder RUNTIME DESTINATION ${CMAKE_INSTALL_LIBEXECDIR}/orbisko)
endif()

set(res ${PROJECT_SOURCE_DIR}/resources)
install(FILES ${res}/nastavenia.cfg ${res}/ukazka.jpg ${res}/kolo.jpg ${res}/Rotalum.mht
  DESTINATION ${CMAKE_INSTALL_DATADIR}/orbisko)
install(FILES ${res}/orbisko.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${res}/orbisko.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(n 16 24 32 48 64 128 256)
  install(FILES ${res}/icons/orbisko-${n}.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${n}x${n}/apps
    RENAME orbisko.png)
endforeach()
install(FILES ${res}/orbisko-cli.bash-completion DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions
  RENAME orbisko-cli)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/formats.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Manual pages made from the programs' own --help by help2man, so they follow the help text. Built
# with everything else (not by scripts/run, which builds only the programs).
find_program(HELP2MAN help2man)
find_program(GZIP gzip)
if(HELP2MAN AND GZIP)
  set(man ${PROJECT_BINARY_DIR}/man)
  add_custom_command(OUTPUT ${man}/orbisko-cli.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man}
    COMMAND ${HELP2MAN} --no-info --no-discard-stderr --section=1 --source=Orbisko
            "--name=convert pictures for a bicycle wheel's LED display, write, read and format it"
            --output=${man}/orbisko-cli.1
            "${PROJECT_SOURCE_DIR}/cmake/help-for-man.sh $<TARGET_FILE:orbisko-cli>"
    COMMAND ${GZIP} -9nf ${man}/orbisko-cli.1
    DEPENDS orbisko-cli ${PROJECT_SOURCE_DIR}/cmake/help-for-man.sh
    COMMENT "Manual page of orbisko-cli" VERBATIM)
  add_custom_command(OUTPUT ${man}/orbisko.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${man}
    COMMAND ${CMAKE_COMMAND} -E env --unset=DISPLAY --unset=WAYLAND_DISPLAY
            ${HELP2MAN} --no-info --no-discard-stderr --section=1 --source=Orbisko
            "--name=prepare pictures for a bicycle wheel's LED display (the window)"
            --output=${man}/orbisko.1 $<TARGET_FILE:orbisko>
    COMMAND ${GZIP} -9nf ${man}/orbisko.1
    DEPENDS orbisko
    COMMENT "Manual page of orbisko" VERBATIM)
  add_custom_target(manpages ALL DEPENDS ${man}/orbisko-cli.1.gz ${man}/orbisko.1.gz)
  install(FILES ${man}/orbisko-cli.1.gz ${man}/orbisko.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "help2man or gzip is missing: no manual pages (Debian: apt install help2man)")
endif()

# The Debian package: cpack -G DEB in the build folder gives orbisko_VERSION_ARCH.deb.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME orbisko)
set(CPACK_PACKAGE_VENDOR "Orbisko")
set(CPACK_PACKAGE_CONTACT "Orbisko <${ORBISKO_MAIL}>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pictures for a home-built LED display on a bicycle wheel")
set(CPACK_PACKAGE_DESCRIPTION
  "Orbisko turns a picture (JPEG, BMP, icon, EMF, WMF) into the 2048-byte memory image of a
persistence-of-vision display on a bicycle wheel (32 LEDs on a spoke), writes it into the
display over a serial line, reads it back and formats the display's EEPROM. Its windows speak
Slovak; orbisko-cli does the same from a terminal.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${ORBISKO_WEB})
# The libraries come from dpkg-shlibdeps; the fonts the window and the metafiles are drawn with and
# the Slovak texts of Qt's dialogs are named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-urw-base35")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, fonts-dejavu-core, xdg-utils")
include(CPack)
