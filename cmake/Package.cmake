# What a Linux install carries besides the programs and data: the manual
# pages (compressed as Debian wants them, without a time stamp so that two
# builds give the same bytes), the licence and changelog, the desktop entry
# under which MATE lists screen savers; and the Debian package's settings for
# `cpack -G DEB` (scripts/package runs it).

set(VELTRANE_DOC_INSTALL_DIR "${CMAKE_INSTALL_DATADIR}/doc/veltrane")

find_program(VELTRANE_GZIP gzip REQUIRED)
set(compressed)
set(man_pages veltrane.6)
foreach(program veltrane-record veltrane-mkdata)
  if(TARGET ${program})
    list(APPEND man_pages ${program}.6)
  endif()
endforeach()
foreach(page ${man_pages})
  set(source "${PROJECT_SOURCE_DIR}/packaging/linux/${page}")
  set(output "${CMAKE_BINARY_DIR}/packaging/${page}.gz")
  add_custom_command(OUTPUT "${output}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/packaging"
    COMMAND sh -c "\"$0\" -n -9 -c \"$1\" > \"$2\"" "${VELTRANE_GZIP}" "${source}" "${output}"
    DEPENDS "${source}" VERBATIM)
  list(APPEND compressed "${output}")
  install(FILES "${output}" DESTINATION "${CMAKE_INSTALL_MANDIR}/man6")
endforeach()
set(changelog "${CMAKE_BINARY_DIR}/packaging/changelog.gz")
add_custom_command(OUTPUT "${changelog}"
  COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_BINARY_DIR}/packaging"
  COMMAND sh -c "\"$0\" -n -9 -c \"$1\" > \"$2\"" "${VELTRANE_GZIP}"
          "${PROJECT_SOURCE_DIR}/packaging/debian/changelog" "${changelog}"
  DEPENDS "${PROJECT_SOURCE_DIR}/packaging/debian/changelog" VERBATIM)
add_custom_target(veltrane_documents ALL DEPENDS ${compressed} "${changelog}")

install(FILES "${changelog}" "${PROJECT_SOURCE_DIR}/packaging/debian/copyright"
              "${PROJECT_SOURCE_DIR}/packaging/debian/README.Debian"
        DESTINATION "${VELTRANE_DOC_INSTALL_DIR}")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/linux/veltrane.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications/screensavers")

# The Debian package: veltrane_<version>_<arch>.deb of the whole install
# under /usr, its binaries stripped, its library dependencies found by
# dpkg-shlibdeps. The dialog's font is opened by path at run time, which
# dpkg-shlibdeps cannot see.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME veltrane)
set(CPACK_PACKAGE_VENDOR "The Veltrane developers")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "3-D screen saver: logo on water, burning clock, water pool, sparks")
set(CPACK_PACKAGE_DESCRIPTION "Veltrane shows an opening logo on rippling water, a 3-D clock that shows
the local time among burning meshes and rising flames, a water pool whose
waves you configure, and a shower of 2000 sparks, changing with fades to
black. It draws in software, at the screen's own resolution or at 640 x 480
or 800 x 600 scaled up.
.
It runs full screen on its own (veltrane /s, settings with veltrane /c) or
as an xscreensaver hack; veltrane --add-to-xscreensaver lists it in a
user's xscreensaver. The package also holds veltrane-record, which renders
the saver without a display to PNG frames or video, and veltrane-mkdata,
which writes its data files.")
set(VELTRANE_PACKAGE_MAINTAINER "The Veltrane developers <veltrane@packages.invalid>" CACHE STRING
    "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${VELTRANE_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION x11)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-dejavu-core")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "xscreensaver")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
