# Helpers shared by every directory.
#
# The subsystem libraries depend one way (app -> scenes -> effects -> assets
# -> gfx -> glide -> platform, settings -> platform_registry -> platform):
# each links what it uses, and a test of the library graph keeps it free of
# cycles.

# Compile options and include root for every subsystem library.
add_library(veltrane_headers INTERFACE)
target_include_directories(veltrane_headers INTERFACE ${PROJECT_SOURCE_DIR})
# Installed programs find their data relative to their own folder, so an
# install can be moved (--prefix, DESTDIR); no absolute path is compiled in.
file(RELATIVE_PATH VELTRANE_DATA_FROM_PROGRAMS "${CMAKE_INSTALL_FULL_BINDIR}" "${VELTRANE_DATA_INSTALL_DIR}")
target_compile_definitions(veltrane_headers INTERFACE
  VELTRANE_VERSION="${PROJECT_VERSION}"
  VELTRANE_DATA_FROM_PROGRAMS="${VELTRANE_DATA_FROM_PROGRAMS}")

# Beside every program of the build tree the build writes the marker
# `veltrane-build-tree`, holding the way from there to the generated data;
# the programs then read those instead of the installed ones. It is never
# installed.
function(veltrane_program_folders_in dir out)
  set(folders ${${out}})
  get_property(targets DIRECTORY "${dir}" PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(folder ${target} RUNTIME_OUTPUT_DIRECTORY)
      if(NOT folder)
        get_target_property(folder ${target} BINARY_DIR)
      endif()
      list(APPEND folders "${folder}")
    endif()
  endforeach()
  get_property(subdirs DIRECTORY "${dir}" PROPERTY SUBDIRECTORIES)
  foreach(subdir ${subdirs})
    veltrane_program_folders_in("${subdir}" folders)
  endforeach()
  set(${out} ${folders} PARENT_SCOPE)
endfunction()
function(veltrane_mark_build_tree)
  if(WIN32)
    return()
  endif()
  set(folders)
  veltrane_program_folders_in("${PROJECT_SOURCE_DIR}" folders)
  list(REMOVE_DUPLICATES folders)
  foreach(folder ${folders})
    file(RELATIVE_PATH way "${folder}" "${VELTRANE_DATA_BUILD_DIR}")
    file(GENERATE OUTPUT "${folder}/veltrane-build-tree" CONTENT "${way}\n")
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL veltrane_mark_build_tree)

# veltrane_part(<name> sources...): a subsystem library veltrane_<name>.
function(veltrane_part name)
  add_library(veltrane_${name} STATIC ${ARGN})
  target_link_libraries(veltrane_${name} PUBLIC veltrane_headers)
endfunction()

# veltrane_link_parts(<target> <part> [<library>...]): link the code of the
# subsystem library <part> itself (its objects, not what it links) and the
# named libraries with what they use. A test's stand-ins replace the rest of
# what <part> calls: the code they stand in for is on no link line, so which
# definition wins never depends on link order or on what an optimiser emits.
function(veltrane_link_parts target part)
  target_sources(${target} PRIVATE $<TARGET_OBJECTS:${part}>)
  target_link_libraries(${target} PRIVATE veltrane_headers ${ARGN})
endfunction()
