# Cross build for 64-bit Arm Linux with the Debian cross toolchain, the tests run under user-mode
# emulation.
#
#   cmake -S . -B build-arm64 -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/aarch64-linux-gnu.cmake
#
# Needs g++-aarch64-linux-gnu, libc6-dev-arm64-cross and qemu-user-static. The machine need not
# run Arm executables by itself (no binfmt_misc): CTest and the tests that start the program
# put the emulator in front of every Arm executable.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(UPLIMIT_CROSS_TRIPLE aarch64-linux-gnu)
set(CMAKE_C_COMPILER ${UPLIMIT_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${UPLIMIT_CROSS_TRIPLE}-g++)

# Headers and libraries of the target only; programs (the emulator, ninja) of the build machine.
set(UPLIMIT_CROSS_SYSROOT /usr/${UPLIMIT_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${UPLIMIT_CROSS_SYSROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# -L points the emulator at the target's loader and shared libraries, so that dynamically linked
# test executables run; the static program needs none. The emulator is named by its full path:
# CTest does not search PATH for it.
find_program(UPLIMIT_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64 REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${UPLIMIT_QEMU_AARCH64} -L ${UPLIMIT_CROSS_SYSROOT})
