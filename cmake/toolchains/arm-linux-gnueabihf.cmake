# Cross build for 32-bit ARM with hardware floating point (long double is double there),
# run under qemu-user: Debian's g++-arm-linux-gnueabihf and qemu-user-static
# (scripts/install-deps.sh --cross).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR arm)
set(VEXLOMAR_CROSS_TRIPLE arm-linux-gnueabihf)
set(VEXLOMAR_CROSS_EMULATOR qemu-arm-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
