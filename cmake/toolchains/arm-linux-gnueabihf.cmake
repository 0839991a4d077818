# Cross build for armhf with Debian's arm-linux-gnueabihf compilers (crossbuild-essential-armhf).
set(VK_CROSS_TRIPLE arm-linux-gnueabihf)
set(VK_CROSS_PROCESSOR arm)
set(VK_CROSS_QEMU qemu-arm-static)
set(VK_CROSS_DEBIAN_ARCH armhf)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
