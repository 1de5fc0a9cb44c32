# The Debian package (cpack -G DEB) and what Debian expects with a program: manual pages
# made from their scdoc sources, bash completion, the changelog and a machine-readable
# copyright file, stripped programs with their debug symbols in a kelvane-dbgsym package.
# Nothing here names an architecture: dpkg gives it, so the same settings serve every
# Debian port.

# The manual pages: one scdoc source each, turned into roff and compressed as Debian
# installs them (gzip -9 without a time stamp, so that the package is reproducible).
find_program(KELVANE_SCDOC scdoc)
find_program(KELVANE_GZIP gzip)
set(KELVANE_MAN_PAGES kelvane kelvane-bus kelvane-demo-target)
if(KELVANE_SCDOC AND KELVANE_GZIP)
  set(KELVANE_MAN_OUTPUTS)
  foreach(page IN LISTS KELVANE_MAN_PAGES)
    set(source ${PROJECT_SOURCE_DIR}/packaging/man/${page}.1.scd)
    set(output ${CMAKE_BINARY_DIR}/man/${page}.1.gz)
    add_custom_command(OUTPUT ${output}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${KELVANE_SCDOC} < ${source} > ${CMAKE_BINARY_DIR}/man/${page}.1
      COMMAND ${KELVANE_GZIP} -9nf ${CMAKE_BINARY_DIR}/man/${page}.1
      DEPENDS ${source}
      COMMENT "Manual page ${page}(1)"
      VERBATIM)
    list(APPEND KELVANE_MAN_OUTPUTS ${output})
  endforeach()
  add_custom_target(kelvane_man_pages ALL DEPENDS ${KELVANE_MAN_OUTPUTS})
  install(FILES ${KELVANE_MAN_OUTPUTS} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(WARNING "scdoc or gzip not found: the manual pages are not built "
                  "(install the Debian package scdoc)")
endif()

# One completion script serves the three programs; bash-completion loads it by the name of
# the command being completed.
foreach(program IN ITEMS kelvane kelvane-bus kelvane-demo-target)
  install(FILES packaging/bash-completion/kelvane
          DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions RENAME ${program})
endforeach()

# The copyright file in Debian's machine-readable format, with the licence text of LICENSE
# (from its permission notice on), each line indented and blank lines as " .".
file(READ LICENSE KELVANE_LICENSE)
string(FIND "${KELVANE_LICENSE}" "Permission is hereby granted" KELVANE_LICENSE_START)
if(KELVANE_LICENSE_START LESS 0)
  message(FATAL_ERROR "LICENSE changed: its permission notice was not found")
endif()
string(SUBSTRING "${KELVANE_LICENSE}" ${KELVANE_LICENSE_START} -1 KELVANE_LICENSE_TEXT)
string(STRIP "${KELVANE_LICENSE_TEXT}" KELVANE_LICENSE_TEXT)
string(REPLACE "\n\n" "\n.\n" KELVANE_LICENSE_TEXT "${KELVANE_LICENSE_TEXT}")
string(REPLACE "\n" "\n " KELVANE_LICENSE_TEXT " ${KELVANE_LICENSE_TEXT}")
configure_file(packaging/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})

# The changelog: Kelvane is its own upstream (a native package), so it is changelog.gz.
if(KELVANE_GZIP)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
    COMMAND ${KELVANE_GZIP} -9nc ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
            > ${CMAKE_BINARY_DIR}/debian/changelog.gz
    DEPENDS ${PROJECT_SOURCE_DIR}/packaging/debian/changelog
    VERBATIM)
  add_custom_target(kelvane_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_GENERATOR DEB)
# The long description says where the configuration is read from, as --help does. Debian
# shows it at 80 columns: no line is longer.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Kelvane listens to the car's IBus through a serial adapter and carries
out the messages described in KELVANE.INI: keystrokes to the front end, bus
replies, an idle message and an urgent reboot. Without --ini it reads the
first KELVANE.INI found beside the program, in ~/.config/kelvane/
(XDG_CONFIG_HOME) or in /etc/kelvane/; the sample is in
/usr/share/doc/kelvane/examples/. kelvane --monitor shows the bus traffic,
kelvane --learn NAME proposes the definition of a button, and kelvane --check
checks a configuration.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# The runtime libraries it links, found by dpkg-shlibdeps.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Qt's Wayland platform shows the window natively on Wayland; without it Qt uses Xwayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
# polkitd: the reboot rule for a Kelvane without a local session; bash-completion: the
# completion of the options.
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "polkitd, bash-completion")
# Stripped programs in the package, their debug symbols in kelvane-dbgsym (a .ddeb, by build
# id). CPack strips them itself here: CPACK_STRIP_FILES would strip them before the
# symbols are kept.
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/packaging/debian/repair-dbgsym.cmake)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
