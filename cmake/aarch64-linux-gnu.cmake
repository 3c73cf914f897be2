# Cross-compiling for 64-bit ARM Linux (Debian: g++-aarch64-linux-gnu):
#   cmake -S . -B build-aarch64 -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
# The tests then run under qemu-user (Debian: qemu-user), the binaries finding
# their C library and loader in the cross toolchain's sysroot. The target's
# libcrypto comes from Debian's multiarch package:
#   dpkg --add-architecture arm64 && apt-get update && apt-get install libssl-dev:arm64
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(arm_triplet aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${arm_triplet}-gcc)
set(CMAKE_CXX_COMPILER ${arm_triplet}-g++)

# Libraries of the target that Debian installs beside the build machine's
# own (libssl-dev:arm64: /usr/lib/aarch64-linux-gnu) are found under / by the
# target's library architecture; the cross compiler finds their headers in
# /usr/include/aarch64-linux-gnu.
set(CMAKE_FIND_ROOT_PATH /usr/${arm_triplet} /)
# pkg-config would answer with the build machine's libraries.
set(ENV{PKG_CONFIG_LIBDIR} /usr/lib/${arm_triplet}/pkgconfig)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The loader comes from the sysroot; so must the C library it loads. Once
# libssl-dev:arm64 has brought Debian's own libc6:arm64 (another build of
# glibc) into /lib/aarch64-linux-gnu, the sysroot's loader would take that C
# library from there, and a program hangs in its first pthread_create.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/${arm_triplet}
    -E LD_LIBRARY_PATH=/usr/${arm_triplet}/lib)
