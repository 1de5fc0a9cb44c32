# The part of the Linux cross builds that every architecture shares; the toolchain file of
# an architecture sets KELVANE_CROSS_TRIPLET (the GNU triplet and the multiarch folder),
# KELVANE_DEB_ARCHITECTURE (Debian's name), CMAKE_SYSTEM_PROCESSOR and KELVANE_QEMU_USER
# (the user-mode emulators to look for) and includes it.
#
# The target's libraries and headers are Debian's multiarch packages (qt6-base-dev:arm64 and
# so on) in /usr/lib/TRIPLET and /usr/include/TRIPLET, so the root stays /; Qt's code
# generators (moc, uic) are the host's. With a user-mode emulator the test programs run
# under it through ctest; it runs them against the target's libraries in /lib/TRIPLET
# (a program run with -L on the cross compiler's own libc hangs once it starts a thread).
set(CMAKE_SYSTEM_NAME Linux)

set(CMAKE_C_COMPILER ${KELVANE_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${KELVANE_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${KELVANE_CROSS_TRIPLET})

# pkg-config reads the target's .pc files only.
set(ENV{PKG_CONFIG_LIBDIR}
    /usr/lib/${KELVANE_CROSS_TRIPLET}/pkgconfig:/usr/share/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Qt's host tools from the building machine's own Qt packages.
execute_process(COMMAND dpkg-architecture -qDEB_BUILD_MULTIARCH
                OUTPUT_VARIABLE KELVANE_BUILD_MULTIARCH OUTPUT_STRIP_TRAILING_WHITESPACE)
set(QT_HOST_PATH /usr)
set(QT_HOST_PATH_CMAKE_DIR /usr/lib/${KELVANE_BUILD_MULTIARCH}/cmake)

# The Debian package's architecture; dpkg-shlibdeps finds the target's libraries that the
# programs link by itself.
set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE ${KELVANE_DEB_ARCHITECTURE})

find_program(KELVANE_QEMU_USER_PROGRAM NAMES ${KELVANE_QEMU_USER})
if(KELVANE_QEMU_USER_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KELVANE_QEMU_USER_PROGRAM})
else()
  # The test programs cannot run here, so they are not asked for their tests while building
  # (the program and the package still build); ctest reports them as failing.
  set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
endif()
