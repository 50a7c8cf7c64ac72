# Cross build for 64-bit IBM Z (big-endian), run under qemu-user: Debian's
# g++-s390x-linux-gnu and qemu-user-static (scripts/install-deps.sh --cross).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR s390x)
set(VEXLOMAR_CROSS_TRIPLE s390x-linux-gnu)
set(VEXLOMAR_CROSS_EMULATOR qemu-s390x-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
