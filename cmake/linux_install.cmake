# What `cmake --install` puts on a Linux notebook: the programs in bin/, and in lib/ the AUX layer
# for other programs and the control library over the kernel's DP AUX devices, where the layer of
# a program in bin/ looks for it. The simulated panel is never installed.
install(TARGETS zelvo tavik tconctl RUNTIME DESTINATION bin)
install(TARGETS gpuaux LinuxAuxControlLib LIBRARY DESTINATION lib)

if(PANEL_REAL_PANELS)
  # A tree for real panels: the simulated library stays out of lib/, in a folder no layer trusts.
  set_target_properties(ControlLib PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/simulated)
endif()
