# What the Windows zip holds: the four program files and the user's guide, in one folder, as they
# are copied to a notebook. The graphics driver provides the control library there; the simulated
# ControlLib.dll and the test programs are never installed.
install(TARGETS zelvo tavik tconctl RUNTIME DESTINATION .)
install(TARGETS gpuaux RUNTIME DESTINATION . ARCHIVE DESTINATION . EXCLUDE_FROM_ALL)
# Read on Windows, so its lines end as Windows text does.
configure_file(${PROJECT_SOURCE_DIR}/packaging/windows/USER-GUIDE.txt
               ${CMAKE_BINARY_DIR}/packaging/USER-GUIDE.txt @ONLY NEWLINE_STYLE CRLF)
install(FILES ${CMAKE_BINARY_DIR}/packaging/USER-GUIDE.txt DESTINATION .)
