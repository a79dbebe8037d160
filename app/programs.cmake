# The saver program. Included from the top level once every library exists.
if(WIN32)
  return()
endif()

# The program needs the whole saver; until every part of it is in the tree it
# is left out, so that the parts and their tests still build.
set(veltrane_missing)
foreach(lib veltrane_app veltrane_scenes veltrane_settings veltrane_gfx veltrane_assets veltrane_effects
            veltrane_glide veltrane_platform)
  if(NOT TARGET ${lib})
    list(APPEND veltrane_missing ${lib})
  endif()
endforeach()
if(NOT EXISTS "${PROJECT_SOURCE_DIR}/settings/config_dialog.cpp")
  list(APPEND veltrane_missing settings/config_dialog.cpp)
endif()
file(GLOB veltrane_host_sources "${PROJECT_SOURCE_DIR}/platform/linux/*.cpp")
set(veltrane_host_windows FALSE)
foreach(src ${veltrane_host_sources})
  file(STRINGS "${src}" hit REGEX "^BOOL PeekMessageA\\(")
  if(hit)
    set(veltrane_host_windows TRUE)
  endif()
endforeach()
if(NOT veltrane_host_windows)
  list(APPEND veltrane_missing "the host's message loop")
endif()
if(veltrane_missing)
  message(STATUS "veltrane is not built yet; missing: ${veltrane_missing}")
  return()
endif()

add_executable(veltrane "${CMAKE_CURRENT_LIST_DIR}/main_linux.cpp")
target_link_libraries(veltrane PRIVATE veltrane_headers veltrane_core)
# The data generator is made by tools/, which comes after this file: look for
# it once the whole tree has been read.
function(veltrane_program_data_dependency)
  if(TARGET veltrane_data)
    add_dependencies(veltrane veltrane_data)
  endif()
endfunction()
cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL veltrane_program_data_dependency)
install(TARGETS veltrane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
