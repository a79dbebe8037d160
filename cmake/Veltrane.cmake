# Helpers shared by every directory.
#
# The subsystem libraries call each other in both directions (the shell
# starts the scenes, the graphics layer reads the shell's window), so they
# never link each other directly. A program names the libraries it is made of
# with veltrane_link_parts, which links them as one group that the linker
# searches until every reference is resolved.

# Compile options and include root for every subsystem library.
add_library(veltrane_headers INTERFACE)
target_include_directories(veltrane_headers INTERFACE ${PROJECT_SOURCE_DIR})
target_compile_definitions(veltrane_headers INTERFACE
  VELTRANE_VERSION="${PROJECT_VERSION}"
  VELTRANE_DATA_BUILD_DIR="${VELTRANE_DATA_BUILD_DIR}"
  VELTRANE_DATA_INSTALL_DIR="${VELTRANE_DATA_INSTALL_DIR}"
  VELTRANE_BUILD_DIR="${CMAKE_BINARY_DIR}")

# veltrane_part(<name> sources...): a subsystem library veltrane_<name>.
function(veltrane_part name)
  add_library(veltrane_${name} STATIC ${ARGN})
  target_link_libraries(veltrane_${name} PUBLIC veltrane_headers)
endfunction()

# veltrane_link_parts(<target> <lib>...): link the given subsystem libraries
# (and any other static libraries or objects) to target as one group.
function(veltrane_link_parts target)
  list(JOIN ARGN "," group)
  target_link_libraries(${target} PRIVATE "$<LINK_GROUP:RESCAN,${group}>")
endfunction()
