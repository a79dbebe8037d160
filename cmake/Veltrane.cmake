# Helpers shared by every directory.
#
# The subsystem libraries depend one way (app -> scenes -> effects -> assets
# -> gfx -> glide -> platform, settings -> platform): each links what it
# uses, and a test of the library graph keeps it free of cycles.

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

# veltrane_link_parts(<target> <lib>...): link the given subsystem libraries,
# and with them what they use, to target. A test's own stand-ins come first on
# the link line, so they replace the library code they stand in for.
function(veltrane_link_parts target)
  target_link_libraries(${target} PRIVATE ${ARGN})
endfunction()
