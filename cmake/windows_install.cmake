# What the Windows zip holds: the four program files and the user's guide, in one folder, as they
# are copied to a notebook. The graphics driver provides the control library there; the simulated
# ControlLib.dll and atiadlxx.dll and the test programs are never installed.
install(TARGETS zelvo tconctl RUNTIME DESTINATION .)
# The rework tool only from the panel maker's images (see rework/CMakeLists.txt), never the samples.
if(TARGET tavik_packaged)
  install(TARGETS tavik_packaged RUNTIME DESTINATION .)
endif()
install(TARGETS gpuaux RUNTIME DESTINATION . ARCHIVE DESTINATION . EXCLUDE_FROM_ALL)
# Made from the pages in docs/, with Windows line ends, since it is read on Windows.
set(user_guide ${CMAKE_BINARY_DIR}/packaging/USER-GUIDE.txt)
set(guide_pages)
# The pages scripts/reference puts in the guide.
foreach(page windows-guide zelvo tavik tconctl records files panel-lock)
  list(APPEND guide_pages ${PROJECT_SOURCE_DIR}/docs/${page}.md)
endforeach()
add_custom_command(OUTPUT ${user_guide}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/packaging
  COMMAND bash ${PANEL_REFERENCE_SCRIPT} guide ${PROJECT_VERSION} ${PROJECT_SOURCE_DIR}/docs
          ${user_guide}
  DEPENDS ${guide_pages} ${PANEL_REFERENCE_SOURCES}
  VERBATIM)
add_custom_target(user_guide DEPENDS ${user_guide})
add_dependencies(package_contents user_guide)
install(FILES ${user_guide} DESTINATION .)
