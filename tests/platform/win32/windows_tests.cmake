# The tests of the Windows build. They are Windows programs, run by ctest through Wine (the
# toolchain's CMAKE_CROSSCOMPILING_EMULATOR) in a Wine prefix of the build's own, without a
# display. One ctest test per program: under Wine every start of a program costs a fraction of
# a second, so the cases are not discovered one by one.
#
#   wine_prefix               makes the three prefixes, with Wine's dialog font (a fixture of
#                             all the others)
#   kelvane_unit_tests_wine   the core's unit tests on the simulated platform, as on Linux
#   kelvane_win32_tests       the Windows parts: pump, timers, process, profile store, files,
#                             device names, line mode, modem-line counts, stop requests, reboot
#                             calls, window functions, typing, the main window (on Xvfb) and
#                             the control pipe with a hundred raw clients and bad ones
#   kelvane_win32_serial      the COM port through two pseudo-terminals joined by a relay,
#                             seen by Wine as two COM ports
#   kelvane_exe_end_to_end    kelvane.exe --headless, --check, --monitor, --learn and with its
#                             window, as a user
#                             runs them
#   kelvane_exe_send          kelvane.exe --send to kelvane.com --headless through the pipe
#   kelvane_installer         the installer run silently, run again, and its uninstaller
#   kelvane_exe_window        kelvane.exe's window on an Xvfb of its own, looked at and driven
# GCC 12 reports a false -Wrestrict inside std::string at -O2 and above (GCC bug 105329);
# the tests' string building meets it, the program's code does not.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
set(KELVANE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "googletest sources for the Windows build")
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KELVANE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  message(STATUS "Windows tests: built, not run (no wine for CMAKE_CROSSCOMPILING_EMULATOR)")
endif()
# Wine prefixes of the build's own. Programs of one prefix share one desktop, which belongs to
# the X display of whichever of them started it; so the tests without a display, those on the
# Xvfb of xvfb-run and the window test on an Xvfb of its own each have a prefix, and can run
# side by side.
set(KELVANE_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
set(KELVANE_WINEPREFIX_X ${CMAKE_BINARY_DIR}/wineprefix-x)
set(KELVANE_WINEPREFIX_WINDOW ${CMAKE_BINARY_DIR}/wineprefix-window)
set(KELVANE_WINE_ENV
  "WINEPREFIX=${KELVANE_WINEPREFIX}" "WINEDEBUG=-all" "WINEDLLOVERRIDES=mscoree,mshtml=")
find_package(Python3 COMPONENTS Interpreter REQUIRED)
# Windows keeps its dialog font in C:\Windows\Fonts; Debian's Wine does not load the Tahoma of
# its fonts-wine package from its data folder, so each prefix gets it there.
set(KELVANE_WINE_FONTS /usr/share/wine/fonts CACHE PATH "Wine's own fonts (Debian package fonts-wine)")

add_test(NAME wine_prefix
  COMMAND ${CMAKE_COMMAND} -E env WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
          sh -c "for p in \"$0\" \"$1\" \"$2\"; do
                   WINEPREFIX=\"$p\" \"$3\" cmd /c exit 0 || exit 1
                   for f in \"$4\"/tahoma.ttf \"$4\"/tahomabd.ttf; do
                     [ ! -f \"$f\" ] || cp \"$f\" \"$p/drive_c/windows/Fonts/\" || exit 1
                   done
                 done"
          ${KELVANE_WINEPREFIX} ${KELVANE_WINEPREFIX_X} ${KELVANE_WINEPREFIX_WINDOW}
          ${CMAKE_CROSSCOMPILING_EMULATOR} ${KELVANE_WINE_FONTS})
set_tests_properties(wine_prefix PROPERTIES FIXTURES_SETUP wine LABELS "wine" TIMEOUT 300
  ENVIRONMENT_MODIFICATION "DISPLAY=unset:")

# Runs the test in the build's prefix, without a display, with its labels and time limit.
function(kelvane_wine_test name labels timeout)
  set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED wine TIMEOUT ${timeout})
  set_property(TEST ${name} PROPERTY LABELS ${labels})
  set_property(TEST ${name} PROPERTY ENVIRONMENT ${KELVANE_WINE_ENV})
  set_property(TEST ${name} PROPERTY ENVIRONMENT_MODIFICATION "DISPLAY=unset:" "WAYLAND_DISPLAY=unset:")
endfunction()

# The core's unit tests, the same sources as on Linux (KELVANE_UNIT_TESTS, tests/CMakeLists.txt).
add_executable(kelvane_unit_tests ${KELVANE_UNIT_TESTS})
target_include_directories(kelvane_unit_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}
  ${CMAKE_CURRENT_BINARY_DIR}/generated)
target_link_libraries(kelvane_unit_tests PRIVATE kelvane_sim gtest_main gmock)
add_test(NAME kelvane_unit_tests_wine COMMAND kelvane_unit_tests)
kelvane_wine_test(kelvane_unit_tests_wine "wine;unit" 600)

add_subdirectory(platform/win32)
add_subdirectory(integration/wine_exe)
add_subdirectory(integration/wine_installer)
add_subdirectory(integration/wine_window)
