# The program as layers: one static library per folder of src/, made in the order of
# src/layers.txt and linked to the folders its line names there, then the program on top.
#
# A library sees the headers of its own folder and of the libraries it links, and no others:
# its include directory holds only a link to its folder (build/layers/<library>/<folder>), so
# a file that includes a header of a folder its line does not reach fails to compile. What it
# then finds, searched after all else, is a stand-in for each header of every listed folder
# that stops the compiler with the reason (build/layers/refused). Only the host folder of this
# build is made; a new folder under src/ is built once it has its line.
#
# Defines vexlomar_<folder> for each folder (vexlomar_platform_posix for platform/posix), the
# program vexlomar, and vexlomar_core, every library of this build together, for the tests.
# A source that needs flags of its own gets them from set_source_files_properties in the
# top-level CMakeLists.txt, the directory these libraries are made in.

set(VEXLOMAR_LAYER_LIST ${PROJECT_SOURCE_DIR}/src/layers.txt)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VEXLOMAR_LAYER_LIST})
if(WIN32)
  set(VEXLOMAR_HOST platform/windows)
else()
  set(VEXLOMAR_HOST platform/posix)
endif()

# The program's own sources convert between number types only where they say so.
# (clang's also counts every change of signedness, which gcc's leaves to -Wsign-conversion).
set(VEXLOMAR_SOURCE_WARNINGS -Wconversion)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  list(APPEND VEXLOMAR_SOURCE_WARNINGS -Wno-sign-conversion)
endif()

# The libraries of a line's folders, leaving out the hosts of other systems.
function(vexlomar_layer_targets out)
  set(targets "")
  foreach(folder IN LISTS ARGN)
    if(folder MATCHES "^platform/" AND NOT folder STREQUAL VEXLOMAR_HOST)
      continue()
    endif()
    string(REPLACE "/" "_" name ${folder})
    if(NOT TARGET vexlomar_${name})
      message(FATAL_ERROR "src/layers.txt: '${folder}' is not a folder listed before the line that names it")
    endif()
    list(APPEND targets vexlomar_${name})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

set(VEXLOMAR_LAYERS "")
set(VEXLOMAR_REFUSED ${PROJECT_BINARY_DIR}/layers/refused)
file(REMOVE_RECURSE ${VEXLOMAR_REFUSED})
file(STRINGS ${VEXLOMAR_LAYER_LIST} VEXLOMAR_LAYER_LINES)
foreach(line IN LISTS VEXLOMAR_LAYER_LINES)
  string(REGEX REPLACE "#.*" "" line "${line}")
  string(REGEX MATCHALL "[^ \t]+" words "${line}")
  if(NOT words)
    continue()
  endif()
  list(POP_FRONT words folder)
  vexlomar_layer_targets(below ${words})
  if(folder STREQUAL "main.cpp")
    add_executable(vexlomar src/main.cpp)
    target_link_libraries(vexlomar PRIVATE ${below})
    target_compile_options(vexlomar PRIVATE ${VEXLOMAR_SOURCE_WARNINGS})
    continue()
  endif()
  set(reason "src/layers.txt does not let this folder include ${folder}/")
  set(otherHost OFF)
  if(folder MATCHES "^platform/" AND NOT folder STREQUAL VEXLOMAR_HOST)
    set(reason "${folder}/ is another system's host, which this build does not make")
    set(otherHost ON)
  endif()
  file(GLOB headers RELATIVE ${PROJECT_SOURCE_DIR}/src CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
  foreach(header IN LISTS headers)
    file(WRITE ${VEXLOMAR_REFUSED}/${header} "#error \"${reason}\"\n")
  endforeach()
  if(otherHost)
    continue()
  endif()
  string(REPLACE "/" "_" name ${folder})
  file(GLOB sources CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp ${PROJECT_SOURCE_DIR}/src/${folder}/*.h)
  if(NOT sources)
    message(FATAL_ERROR "src/layers.txt: src/${folder}/ holds no sources")
  endif()
  set(root ${PROJECT_BINARY_DIR}/layers/vexlomar_${name})
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
  add_library(vexlomar_${name} STATIC ${sources})
  target_include_directories(vexlomar_${name} PUBLIC ${root})
  target_link_libraries(vexlomar_${name} PUBLIC ${below})
  target_compile_options(vexlomar_${name} PRIVATE ${VEXLOMAR_SOURCE_WARNINGS} -idirafter ${VEXLOMAR_REFUSED})
  list(APPEND VEXLOMAR_LAYERS vexlomar_${name})
endforeach()
if(NOT TARGET vexlomar)
  message(FATAL_ERROR "src/layers.txt: no line for main.cpp, the program")
endif()
if(WIN32)
  # The file walk opens each name relative to the directory before, which only the native API
  # offers.
  target_link_libraries(vexlomar_platform_windows PUBLIC ntdll)
endif()

add_library(vexlomar_core INTERFACE)
target_link_libraries(vexlomar_core INTERFACE ${VEXLOMAR_LAYERS})
