# Install rules: `cmake --install <build> --prefix <prefix>` puts
#   the programs users start          in <prefix>/bin,
#   the window program of quillpad    in <prefix>/libexec/quill (its launcher starts it),
#   the shipped data                  in <prefix>/share/quill,
#   desktop entries and their icons   in <prefix>/share/applications and
#                                        <prefix>/share/icons/hicolor.
# The programs find their data relative to their own folder, by the folder
# names in platform/DataPaths.h; these folders are therefore fixed here and
# do not follow CMAKE_INSTALL_BINDIR and its kind. A program this build has
# no target for (a build without Qt has no window programs) is skipped.

set(QUILL_INSTALL_DATA_DIR share/quill)
set(QUILL_INSTALL_HELPER_DIR libexec/quill)
set(QUILL_DESKTOP_DIR ${PROJECT_SOURCE_DIR}/data/desktop)

foreach(program IN ITEMS quillpad scrivel imagor pipster)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION bin)
  endif()
endforeach()
if(TARGET quillpad-window)
  install(TARGETS quillpad-window RUNTIME DESTINATION ${QUILL_INSTALL_HELPER_DIR})
endif()

# Everything under data/ is shipped except hidden files, the generators of
# its files and the desktop integration, which goes to the freedesktop
# folders below.
install(DIRECTORY ${PROJECT_SOURCE_DIR}/data/
  DESTINATION ${QUILL_INSTALL_DATA_DIR}
  PATTERN desktop EXCLUDE
  PATTERN "*.py" EXCLUDE
  PATTERN "*.sh" EXCLUDE
  PATTERN ".*" EXCLUDE)

# Desktop entries and icons for the window programs. Each entry names its
# program by the absolute path it is installed at, which is only known when
# the install runs (`--prefix`, DESTDIR), so the entry is written then.
foreach(program IN ITEMS quillpad scrivel)
  if(NOT TARGET ${program})
    continue()
  endif()
  install(CODE "
    include(\"${QUILL_DESKTOP_DIR}/DesktopEntry.cmake\")
    quill_install_desktop_entry(\"${QUILL_DESKTOP_DIR}/${program}.desktop.in\"
      \"\${CMAKE_INSTALL_PREFIX}/bin/${program}\"
      \"\${CMAKE_INSTALL_PREFIX}/share/applications\"
      \"${CMAKE_BINARY_DIR}/desktop-entries\")")
  install(FILES ${QUILL_DESKTOP_DIR}/icons/${program}.svg DESTINATION share/icons/hicolor/scalable/apps)
  file(GLOB sizes LIST_DIRECTORIES true RELATIVE ${QUILL_DESKTOP_DIR}/icons ${QUILL_DESKTOP_DIR}/icons/[0-9]*x[0-9]*)
  foreach(size IN LISTS sizes)
    install(FILES ${QUILL_DESKTOP_DIR}/icons/${size}/${program}.png DESTINATION share/icons/hicolor/${size}/apps)
  endforeach()
endforeach()
