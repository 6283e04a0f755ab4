# Shared part of the Debian cross toolchains. The including file sets CORVELLE_CROSS_TRIPLE
# (the GNU triple, also Debian's multiarch directory name), CMAKE_SYSTEM_PROCESSOR and
# CORVELLE_QEMU (the qemu user-mode program that runs the target's binaries, without the
# -static its name has in Debian 12's qemu-user-static).
#
# Target libraries come from Debian multiarch: /usr/lib/<triple> next to the host's own, so the
# root stays "/" and the cross compiler's own sysroot supplies libc and libstdc++.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${CORVELLE_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${CORVELLE_CROSS_TRIPLE}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${CORVELLE_CROSS_TRIPLE})

# Debian ships only the component packages of OpenCV per foreign architecture (the umbrella
# libopencv-dev is not co-installable with the host's), and those carry no OpenCVConfig.cmake.
# cmake/cross-opencv holds a small config of our own that finds them in /usr/lib/<triple>.
set(OpenCV_DIR ${CMAKE_CURRENT_LIST_DIR}/../cross-opencv CACHE PATH "OpenCV config for the cross build" FORCE)

# Test programs run under user-mode emulation. The target's dynamic loader and libraries are
# the multiarch ones on this machine (/lib/ld-linux-*.so.*, /etc/ld.so.conf.d), so qemu needs
# no -L prefix.
find_program(CORVELLE_QEMU_PROGRAM NAMES ${CORVELLE_QEMU}-static ${CORVELLE_QEMU})
if(CORVELLE_QEMU_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CORVELLE_QEMU_PROGRAM})
endif()

# No CMAKE_FIND_ROOT_PATH: the root is "/" for host and target alike. Libraries are told apart
# by CMAKE_LIBRARY_ARCHITECTURE (find_library and find_package look in /usr/lib/<triple>, so
# GoogleTest's config is the target's); programs (javac, whose JDK gives the
# architecture-independent jni.h) are the host's.
