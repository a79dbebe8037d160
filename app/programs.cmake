# The saver programs. Included from the top level once every library exists.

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

  # The xscreensaver hack: a relative link to the program, so that a staged
  # or moved install keeps it; its settings description. The manual pages
  # and the package's documents come with cmake/Package.cmake.
  set(hack_dir "${CMAKE_INSTALL_LIBEXECDIR}/xscreensaver")
  file(RELATIVE_PATH hack_link "${CMAKE_INSTALL_FULL_LIBEXECDIR}/xscreensaver" "${CMAKE_INSTALL_FULL_BINDIR}/veltrane")
  install(CODE "
    set(hack_full \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${hack_dir}\")
    file(MAKE_DIRECTORY \"\${hack_full}\")
    message(STATUS \"Installing: \${hack_full}/veltrane -> ${hack_link}\")
    file(CREATE_LINK \"${hack_link}\" \"\${hack_full}/veltrane\" SYMBOLIC)")
  install(FILES "${PROJECT_SOURCE_DIR}/packaging/linux/veltrane.xml"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/xscreensaver/config")
endif()

if(WIN32)
  enable_language(RC)
  # Veltrane.scr: a GUI program (WinMain) with the dialog and version
  # resources, the runtime linked in so that it starts on a bare Windows.
  add_executable(veltrane_scr WIN32
    "${CMAKE_CURRENT_LIST_DIR}/main_windows.cpp"
    "${CMAKE_CURRENT_LIST_DIR}/version.rc"
    "${PROJECT_SOURCE_DIR}/settings/veltrane.rc")
  set_source_files_properties("${CMAKE_CURRENT_LIST_DIR}/version.rc" PROPERTIES
    OBJECT_DEPENDS "${CMAKE_CURRENT_LIST_DIR}/Veltrane.manifest")
  target_link_libraries(veltrane_scr PRIVATE veltrane_headers veltrane_core)
  target_link_options(veltrane_scr PRIVATE -static -static-libgcc -static-libstdc++
                      $<$<CONFIG:Release,MinSizeRel>:-s>)
  set_target_properties(veltrane_scr PROPERTIES OUTPUT_NAME Veltrane SUFFIX ".scr")

  # The program icon, drawn by veltrane-mkdata beside the data files. Its id
  # is IDI_APPLICATION's, so the window class's LoadIcon(instance,
  # IDI_APPLICATION) finds it, and Explorer shows it as the file's icon.
  set(VELTRANE_WINDOWS_DATA_DIR "" CACHE PATH "Folder with the nine data files for Veltrane-windows.zip")
  if(VELTRANE_WINDOWS_DATA_DIR)
    set(icon "${VELTRANE_WINDOWS_DATA_DIR}/veltrane.ico")
  elseif(VELTRANE_MKDATA_EXECUTABLE)
    set(icon "${VELTRANE_DATA_BUILD_DIR}/veltrane.ico")
  else()
    set(icon)
    message(STATUS "Veltrane.scr gets no icon: set VELTRANE_WINDOWS_DATA_DIR or VELTRANE_MKDATA_EXECUTABLE")
  endif()
  # The nine data files, built in: a file missing from the Windows folder
  # (and from beside the program) is read from its copy, resource KESSORIN_PCX
  # for kessorin.pcx. The recorder carries them too (tools/record).
  set(VELTRANE_DATA_NAMES kessorin.pcx veltrane.tga clock.pcx hand.pcx flare.tga clockf.msh hand.msh clk.msh geo.msh)
  if(VELTRANE_WINDOWS_DATA_DIR)
    set(data_source_dir "${VELTRANE_WINDOWS_DATA_DIR}")
  elseif(VELTRANE_MKDATA_EXECUTABLE)
    set(data_source_dir "${VELTRANE_DATA_BUILD_DIR}")
  else()
    set(data_source_dir)
    message(STATUS "Veltrane.scr carries no data files: set VELTRANE_WINDOWS_DATA_DIR or VELTRANE_MKDATA_EXECUTABLE")
  endif()
  if(data_source_dir)
    set(data_rc "// Generated: the data files built into the Windows programs.\n")
    set(data_files)
    foreach(name ${VELTRANE_DATA_NAMES})
      string(TOUPPER "${name}" resource)
      string(REPLACE "." "_" resource "${resource}")
      string(APPEND data_rc "${resource} RCDATA \"${data_source_dir}/${name}\"\n")
      list(APPEND data_files "${data_source_dir}/${name}")
    endforeach()
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/veltrane_data.rc" CONTENT "${data_rc}")
    set_source_files_properties("${CMAKE_BINARY_DIR}/veltrane_data.rc" PROPERTIES OBJECT_DEPENDS "${data_files}")
    set_property(GLOBAL PROPERTY VELTRANE_DATA_RC "${CMAKE_BINARY_DIR}/veltrane_data.rc")
    target_sources(veltrane_scr PRIVATE "${CMAKE_BINARY_DIR}/veltrane_data.rc")
  endif()
  if(icon)
    file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/veltrane_icon.rc"
         CONTENT "// Generated: the icon of Veltrane.scr.\n32512 ICON \"${icon}\"\n")
    target_sources(veltrane_scr PRIVATE "${CMAKE_BINARY_DIR}/veltrane_icon.rc")
    set_source_files_properties("${CMAKE_BINARY_DIR}/veltrane_icon.rc" PROPERTIES OBJECT_DEPENDS "${icon}")
    # With a native generator the icon is drawn in this build (tools/).
    function(veltrane_scr_icon_dependency)
      if(TARGET veltrane_data)
        add_dependencies(veltrane_scr veltrane_data)
      endif()
    endfunction()
    cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL veltrane_scr_icon_dependency)
  endif()
  install(TARGETS veltrane_scr RUNTIME DESTINATION .)

  # Veltrane-windows.zip: the saver, the nine data files and how to install
  # them. The cross build cannot run the data generator, so the files come
  # from a native build's data folder (VELTRANE_WINDOWS_DATA_DIR) or from a
  # native generator given to tools/ (VELTRANE_MKDATA_EXECUTABLE).
  function(veltrane_windows_zip)
    set(names kessorin.pcx veltrane.tga clock.pcx hand.pcx flare.tga clockf.msh hand.msh clk.msh geo.msh)
    set(stage "${CMAKE_BINARY_DIR}/Veltrane-windows")
    set(zip "${CMAKE_BINARY_DIR}/Veltrane-windows.zip")
    # Windows' own line ends, for Notepad and the like.
    set(install_text "${CMAKE_BINARY_DIR}/INSTALL.txt")
    configure_file("${PROJECT_SOURCE_DIR}/packaging/windows/INSTALL.txt" "${install_text}" @ONLY NEWLINE_STYLE CRLF)
    set(data_dir "${VELTRANE_WINDOWS_DATA_DIR}")
    set(data_target)
    if(NOT data_dir AND TARGET veltrane_data)
      set(data_dir "${VELTRANE_DATA_BUILD_DIR}")
      set(data_target veltrane_data)
    endif()
    if(NOT data_dir)
      add_custom_target(veltrane_windows_zip
        COMMAND "${CMAKE_COMMAND}" -E echo
                "Veltrane-windows.zip needs the data files: configure with -DVELTRANE_WINDOWS_DATA_DIR=<native build>/data"
        COMMAND "${CMAKE_COMMAND}" -E false
        VERBATIM)
      return()
    endif()
    set(data_files)
    set(staged)
    foreach(name ${names})
      list(APPEND data_files "${data_dir}/${name}")
      list(APPEND staged "${name}")
    endforeach()
    add_custom_command(
      OUTPUT "${zip}"
      COMMAND "${CMAKE_COMMAND}" -E rm -rf "${stage}" "${zip}"
      COMMAND "${CMAKE_COMMAND}" -E make_directory "${stage}"
      COMMAND "${CMAKE_COMMAND}" -E copy "$<TARGET_FILE:veltrane_scr>" ${data_files} "${install_text}" "${stage}"
      COMMAND "${CMAKE_COMMAND}" -E chdir "${stage}"
              "${CMAKE_COMMAND}" -E tar cf "${zip}" --format=zip Veltrane.scr ${staged} INSTALL.txt
      DEPENDS veltrane_scr "$<TARGET_FILE:veltrane_scr>" ${data_files} "${install_text}" ${data_target}
      COMMENT "Packing Veltrane-windows.zip"
      VERBATIM)
    add_custom_target(veltrane_windows_zip DEPENDS "${zip}")
  endfunction()
  cmake_language(DEFER DIRECTORY "${PROJECT_SOURCE_DIR}" CALL veltrane_windows_zip)

  option(VELTRANE_WINDOWS_CHECKS "Build the Windows check programs that the Wine tests run" OFF)
  if(VELTRANE_WINDOWS_CHECKS)
    include("${PROJECT_SOURCE_DIR}/tests/windows/checks.cmake")
  endif()
endif()
