# What `cmake --install` puts on a Linux notebook, and what the Debian package holds: the programs
# in bin/, and in lib/<package>/ (a folder of the package's own, which the AUX layer of a program
# in bin/ trusts) the AUX layer for other programs and the control library over the kernel's DP
# AUX devices. The simulated panel is never installed.
install(TARGETS zelvo tavik tconctl RUNTIME DESTINATION bin)
install(TARGETS gpuaux LinuxAuxControlLib LIBRARY DESTINATION lib/${PANEL_PACKAGE_NAME})
add_dependencies(package_contents LinuxAuxControlLib)
# The recovery at boot of a pass that was cut off, only when a journal waits.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/panel-firmware-recover.service
  DESTINATION lib/systemd/system)

if(PANEL_REAL_PANELS)
  # A tree for real panels: the simulated library stays out of lib/, in a folder no layer trusts.
  set_target_properties(ControlLib atiadlxx PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/simulated)
endif()
