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
# The recovery at boot of a pass that was cut off, only when a journal waits.
install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/panel-firmware-recover.service
  DESTINATION lib/systemd/system)

if(PANEL_REAL_PANELS)
  # A tree for real panels: the simulated library stays out of lib/, in a folder no layer trusts.
  set_target_properties(ControlLib atiadlxx PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/simulated)
endif()

# Debian's packages carry no .comment section (the compiler's name and version, which lintian
# counts as unneeded), and the C runtime's start files bring one whatever the compiler is told: it
# goes when the package's files are stripped (CPACK_STRIP_FILES), after the rules above.
set(stripped_files bin/zelvo bin/tconctl lib/${PANEL_PACKAGE_NAME}/libgpuaux.so
    lib/${PANEL_PACKAGE_NAME}/libControlLib.so)
if(TARGET tavik_packaged)
  list(APPEND stripped_files bin/tavik)
endif()
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(file ${stripped_files})
      execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                              \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/\${file}\"
                      RESULT_VARIABLE result)
      if(NOT result EQUAL 0)
        message(FATAL_ERROR \"removing the .comment section of \${file} failed\")
      endif()
    endforeach()
  endif()
")
