# What every cross build here shares: the Debian cross compiler for the triple, the target
# libraries from its own directory, static programs (qemu-user then needs no target loader
# or libraries), and qemu-user to run the tests.
set(CMAKE_C_COMPILER ${VEXLOMAR_CROSS_TRIPLE}-gcc)
set(CMAKE_CXX_COMPILER ${VEXLOMAR_CROSS_TRIPLE}-g++)
set(CMAKE_FIND_ROOT_PATH /usr/${VEXLOMAR_CROSS_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
find_program(VEXLOMAR_CROSS_EMULATOR_PATH ${VEXLOMAR_CROSS_EMULATOR} REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VEXLOMAR_CROSS_EMULATOR_PATH})
