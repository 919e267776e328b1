# The Windows zip and installer, made from this build folder by scripts/package-windows.sh into
# dist/ (the Windows tests install and run them; `make windows` copies them to the project's
# dist/). Made again whenever the program or the packing scripts change.
set(VZ_DIST ${CMAKE_BINARY_DIR}/dist)
set(VZ_ZIP ${VZ_DIST}/vodirudez-windows-x64.zip)
set(VZ_SETUP ${VZ_DIST}/vodirudez-setup-x64.exe)
add_custom_command(OUTPUT ${VZ_ZIP} ${VZ_SETUP}
  COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/package-windows.sh ${CMAKE_BINARY_DIR} ${VZ_ZIP} ${VZ_SETUP}
  DEPENDS vodirudez vodirudez-cli vz_fonts ${CMAKE_SOURCE_DIR}/scripts/package-windows.sh
    ${CMAKE_SOURCE_DIR}/scripts/fetch-windows-tools.sh ${CMAKE_CURRENT_LIST_DIR}/installer.nsi ${CMAKE_SOURCE_DIR}/LICENSE
  COMMENT "The Windows zip and installer")
add_custom_target(vz_windows_package ALL DEPENDS ${VZ_ZIP} ${VZ_SETUP})
