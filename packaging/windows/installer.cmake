# The Windows installer (packaging/windows/kelvane.nsi), built with the program when makensis
# is there: kelvane-<version>-win64-setup.exe in the build folder, from a stripped copy of
# kelvane.exe, the Windows sample KELVANE.INI and the README.
find_program(KELVANE_MAKENSIS makensis)
if(NOT KELVANE_MAKENSIS)
  message(STATUS "kelvane: no makensis (Debian package nsis): the Windows installer is not built")
  return()
endif()
set(KELVANE_INSTALLER ${CMAKE_BINARY_DIR}/kelvane-${PROJECT_VERSION}-win64-setup.exe)
set(KELVANE_INSTALLER_EXE ${CMAKE_BINARY_DIR}/windows/kelvane.exe)
set(KELVANE_INSTALLER_COM ${CMAKE_BINARY_DIR}/windows/kelvane.com)
add_custom_command(OUTPUT ${KELVANE_INSTALLER}
  COMMAND ${CMAKE_STRIP} -o ${KELVANE_INSTALLER_EXE} $<TARGET_FILE:kelvane>
  COMMAND ${CMAKE_STRIP} -o ${KELVANE_INSTALLER_COM} $<TARGET_FILE:kelvane_console>
  COMMAND ${KELVANE_MAKENSIS} -V2 -NOCD
          -DVERSION=${PROJECT_VERSION}
          -DEXE=${KELVANE_INSTALLER_EXE}
          -DCOM=${KELVANE_INSTALLER_COM}
          -DINI=${CMAKE_BINARY_DIR}/windows/KELVANE.INI
          -DREADME=${PROJECT_SOURCE_DIR}/README.md
          -DLICENSE=${PROJECT_SOURCE_DIR}/LICENSE
          -DOUTFILE=${KELVANE_INSTALLER}
          ${CMAKE_CURRENT_LIST_DIR}/kelvane.nsi
  DEPENDS kelvane kelvane_console ${CMAKE_CURRENT_LIST_DIR}/kelvane.nsi
          ${CMAKE_BINARY_DIR}/windows/KELVANE.INI ${PROJECT_SOURCE_DIR}/README.md
          ${PROJECT_SOURCE_DIR}/LICENSE
  COMMENT "Building the installer kelvane-${PROJECT_VERSION}-win64-setup.exe"
  VERBATIM)
add_custom_target(kelvane_installer ALL DEPENDS ${KELVANE_INSTALLER})
