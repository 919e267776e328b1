# The Windows executable's resources (icon, version information, manifest), compiled by MinGW's
# windres. The icon is rendered from packaging/vodirudez.svg at build time into one .ico with
# the sizes Windows asks for. Sets VZ_WINDOWS_RESOURCES to the sources to add to the executable.
enable_language(RC)
find_program(VZ_RSVG_CONVERT rsvg-convert REQUIRED)
find_program(VZ_IM_CONVERT convert REQUIRED)
set(VZ_WIN_RES ${CMAKE_BINARY_DIR}/windows-resources)
file(MAKE_DIRECTORY ${VZ_WIN_RES})
set(VZ_ICON_FILE ${VZ_WIN_RES}/vodirudez.ico)
set(VZ_MANIFEST_FILE ${VZ_WIN_RES}/vodirudez.manifest)
set(VZ_VERSION_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
set(VZ_VERSION_QUAD "${PROJECT_VERSION_MAJOR}.${PROJECT_VERSION_MINOR}.${PROJECT_VERSION_PATCH}.0")

set(svg ${CMAKE_SOURCE_DIR}/packaging/vodirudez.svg)
set(pngs "")
set(render "")
foreach(size 16 20 24 32 40 48 64 256)
  set(png ${VZ_WIN_RES}/icon-${size}.png)
  list(APPEND pngs ${png})
  list(APPEND render COMMAND ${VZ_RSVG_CONVERT} -w ${size} -h ${size} -o ${png} ${svg})
endforeach()
add_custom_command(OUTPUT ${VZ_ICON_FILE}
  ${render}
  COMMAND ${VZ_IM_CONVERT} ${pngs} ${VZ_ICON_FILE}
  DEPENDS ${svg}
  COMMENT "The program's icon from vodirudez.svg")
configure_file(${CMAKE_CURRENT_LIST_DIR}/vodirudez.manifest.in ${VZ_MANIFEST_FILE} @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/vodirudez.rc.in ${VZ_WIN_RES}/vodirudez.rc @ONLY)
set_source_files_properties(${VZ_WIN_RES}/vodirudez.rc PROPERTIES OBJECT_DEPENDS "${VZ_ICON_FILE};${VZ_MANIFEST_FILE}")
set(VZ_WINDOWS_RESOURCES ${VZ_WIN_RES}/vodirudez.rc ${VZ_ICON_FILE})
