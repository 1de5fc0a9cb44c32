# Cross-building for 32-bit ARM Linux with hardware floating point (Debian armhf, a Raspberry
# Pi on a 32-bit image) with Debian's cross compiler and the armhf libraries installed beside
# the host's (multiarch). The shared part is in linux-cross.cmake.
set(KELVANE_CROSS_TRIPLET arm-linux-gnueabihf)
set(KELVANE_DEB_ARCHITECTURE armhf)
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(KELVANE_QEMU_USER qemu-arm-static qemu-arm)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
# GCC notes at many std::vector and std::map calls that the passing of their iterators changed
# in GCC 7.1; the program and every library it links are built by a later compiler.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
