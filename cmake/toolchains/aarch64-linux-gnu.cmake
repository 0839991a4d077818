# Cross build for arm64 with Debian's aarch64-linux-gnu compilers (crossbuild-essential-arm64).
set(VK_CROSS_TRIPLE aarch64-linux-gnu)
set(VK_CROSS_PROCESSOR aarch64)
set(VK_CROSS_QEMU qemu-aarch64-static)
set(VK_CROSS_DEBIAN_ARCH arm64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
