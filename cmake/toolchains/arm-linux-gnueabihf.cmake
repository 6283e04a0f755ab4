# 32-bit ARM, hard float (armeabi-v7a class):
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm-linux-gnueabihf.cmake
# ARMv7-A with NEON, as every armeabi-v7a device the library ships on has it (and the NDK
# enables it by default), so the library's SIMD code takes its 32-bit NEON path. Pointers,
# size_t and long are 32 bits and plain char is unsigned, as on the phone.
set(CMAKE_SYSTEM_PROCESSOR armv7l)
set(CORVELLE_CROSS_TRIPLE arm-linux-gnueabihf)
set(CORVELLE_QEMU qemu-arm)
set(CMAKE_C_FLAGS_INIT "-mfpu=neon")
set(CMAKE_CXX_FLAGS_INIT "-mfpu=neon")
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
