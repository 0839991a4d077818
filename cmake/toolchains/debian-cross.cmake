# What the Debian cross toolchains share; the per-ABI files set VK_CROSS_TRIPLE (the GNU triple),
# VK_CROSS_PROCESSOR, VK_CROSS_QEMU and VK_CROSS_DEBIAN_ARCH, then include this file.
# The target's libraries are Debian's multiarch packages (/usr/lib/<triple>). Test programs run
# under user-mode emulation, without -L: their interpreter comes from the multiarch libc6, and
# pairing the cross sysroot's loader with that libc hangs threaded programs.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR ${VK_CROSS_PROCESSOR})
set(CMAKE_C_COMPILER ${VK_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VK_CROSS_TRIPLE}-g++)
set(CMAKE_ASM_COMPILER ${VK_CROSS_TRIPLE}-gcc)
set(CMAKE_LIBRARY_ARCHITECTURE ${VK_CROSS_TRIPLE})
set(CMAKE_CROSSCOMPILING_EMULATOR ${VK_CROSS_QEMU})
# The target's JDK: its VM library is what the JNI tests load under emulation.
set(JAVA_HOME /usr/lib/jvm/java-17-openjdk-${VK_CROSS_DEBIAN_ARCH} CACHE PATH "JDK of the target ABI")
