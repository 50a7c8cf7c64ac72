# Cross build for 64-bit ARM (current Raspberry Pi OS, most ARM servers), run under
# qemu-user: Debian's g++-aarch64-linux-gnu and qemu-user-static (scripts/install-deps.sh --cross).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(VEXLOMAR_CROSS_TRIPLE aarch64-linux-gnu)
set(VEXLOMAR_CROSS_EMULATOR qemu-aarch64-static)
include(${CMAKE_CURRENT_LIST_DIR}/cross-common.cmake)
