# Cross-building for 64-bit ARM Linux (Debian arm64, a Raspberry Pi 3, 4 or 5 on a 64-bit
# image) with Debian's cross compiler and the arm64 libraries installed beside the host's
# (multiarch). The shared part is in linux-cross.cmake.
set(KELVANE_CROSS_TRIPLET aarch64-linux-gnu)
set(KELVANE_DEB_ARCHITECTURE arm64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(KELVANE_QEMU_USER qemu-aarch64-static qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/linux-cross.cmake)
