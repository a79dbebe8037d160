# The saver programs. Included from the top level once every library exists.

# The program needs the whole saver; a tree without one of its parts still
# builds the others and their tests.
set(veltrane_missing)
foreach(lib veltrane_app veltrane_scenes veltrane_settings veltrane_gfx veltrane_assets veltrane_effects
            veltrane_glide veltrane_platform)
  if(NOT TARGET ${lib})
    list(APPEND veltrane_missing ${lib})
  endif()
endforeach()
if(veltrane_missing)
  message(STATUS "veltrane is not built yet; missing: ${veltrane_missing}")
  return()
endif()

if(NOT WIN32)
  add_executable(veltrane "${CMAKE_CURRENT_LIST_DIR}/main_linux.cpp")
  target_link_libraries(veltrane PRIVATE veltrane_headers veltrane_core)
  # The data generator is made by tools/, which comes after this file: look
  # for it once the whole tree has been read.
  function(veltrane_program_data_dependency)
    if(TARGET veltrane_data)
      add_dependencies(veltrane veltrane_data)
    endif()
  endfunction()
  cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL veltrane_program_data_dependency)
  install(TARGETS veltrane RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endif()
