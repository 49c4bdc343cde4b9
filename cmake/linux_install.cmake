# What `cmake --install` puts on a Linux notebook, and what the Debian package holds: the programs
# in bin/, and in lib/<package>/ (a folder of the package's own, which the AUX layer of a program
# in bin/ trusts) the AUX layer for other programs and the control library over the kernel's DP
# AUX devices. The simulated panel is never installed.
install(TARGETS zelvo tconctl RUNTIME DESTINATION bin)
# The rework tool only from the panel maker's images (see rework/CMakeLists.txt), never the samples.
if(TARGET tavik_packaged)
  install(TARGETS tavik_packaged RUNTIME DESTINATION bin)
endif()
install(TARGETS gpuaux LinuxAuxControlLib LIBRARY DESTINATION lib/${PANEL_PACKAGE_NAME})
add_dependencies(package_contents LinuxAuxControlLib)

if(PANEL_REAL_PANELS)
  # A tree for real panels: the simulated library stays out of lib/, in a folder no layer trusts.
  set_target_properties(ControlLib atiadlxx PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/simulated)
endif()
