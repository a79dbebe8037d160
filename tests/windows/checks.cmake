# Windows programs the Wine tests (scripts/test-windows) run beside
# Veltrane.scr. Included by app/programs.cmake in a cross build configured
# with -DVELTRANE_WINDOWS_CHECKS=ON.
add_executable(veltrane-version-info "${CMAKE_CURRENT_LIST_DIR}/version_info.c")
target_link_libraries(veltrane-version-info PRIVATE version)
target_link_options(veltrane-version-info PRIVATE -static)

add_executable(veltrane-gdi-presenter-check "${CMAKE_CURRENT_LIST_DIR}/gdi_presenter_check.cpp")
target_link_libraries(veltrane-gdi-presenter-check PRIVATE veltrane_headers veltrane_glide)
target_link_options(veltrane-gdi-presenter-check PRIVATE -static -static-libgcc -static-libstdc++)

add_executable(veltrane-icon-check "${CMAKE_CURRENT_LIST_DIR}/icon_check.c")
target_link_libraries(veltrane-icon-check PRIVATE gdi32 user32 shell32)
target_link_options(veltrane-icon-check PRIVATE -static)

# Plays the settings page: the preview's parent and the dialog's owner.
add_executable(veltrane-preview-host "${CMAKE_CURRENT_LIST_DIR}/preview_host.c")
target_link_libraries(veltrane-preview-host PRIVATE user32 gdi32)
target_link_options(veltrane-preview-host PRIVATE -static)

# Sends WM_DPICHANGED to the dialog (in its own process, with the saver's
# dialog resource and manifest) and to a running saver's window.
file(CONFIGURE OUTPUT "${CMAKE_BINARY_DIR}/dpi_check_manifest.rc"
     CONTENT "1 24 \"${PROJECT_SOURCE_DIR}/app/Veltrane.manifest\"\n")
add_executable(veltrane-dpi-check "${CMAKE_CURRENT_LIST_DIR}/dpi_check.cpp"
  "${PROJECT_SOURCE_DIR}/settings/veltrane.rc" "${CMAKE_BINARY_DIR}/dpi_check_manifest.rc")
set_source_files_properties("${CMAKE_BINARY_DIR}/dpi_check_manifest.rc" PROPERTIES
  OBJECT_DEPENDS "${PROJECT_SOURCE_DIR}/app/Veltrane.manifest")
target_link_libraries(veltrane-dpi-check PRIVATE veltrane_headers veltrane_settings)
target_link_options(veltrane-dpi-check PRIVATE -static -static-libgcc -static-libstdc++)
