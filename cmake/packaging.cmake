# The packages people install, made by CPack from the install rules (`make package`): on Windows a
# zip of the programs, on Linux a Debian package. Both carry the project's one version.
set(CPACK_PACKAGE_NAME ${PANEL_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "firmware updater and service tools for notebook panels")
set(CPACK_PACKAGE_DESCRIPTION
    "Tools that rewrite the SPI flash behind a notebook panel's timing controller\n\
(TCON) through DisplayPort AUX transactions: zelvo, the unattended updater;\n\
tavik, the unattended rework tool; tconctl, a console tool that shows what the\n\
panel holds, keeps a copy of its flash and puts it back. On Linux they reach\n\
the panel through the kernel's DP AUX devices.")
set(CPACK_PACKAGE_CONTACT "Panel firmware tools <${PANEL_CONTACT}>")
set(CPACK_STRIP_FILES ON)

# The users' references are made from docs/ by pandoc (scripts/reference), only for the packages.
set(PANEL_REFERENCE_SCRIPT ${PROJECT_SOURCE_DIR}/scripts/reference/make-reference.sh)
set(PANEL_REFERENCE_SOURCES ${PANEL_REFERENCE_SCRIPT}
    ${PROJECT_SOURCE_DIR}/scripts/reference/man-page.lua
    ${PROJECT_SOURCE_DIR}/scripts/reference/plain-text.lua
    ${PROJECT_SOURCE_DIR}/scripts/reference/links.lua)

# Everything a package holds, so that `make package` builds only that and not every test.
add_custom_target(package_contents)
add_dependencies(package_contents zelvo tconctl gpuaux)
# The rework tool is packaged only when built from images someone named, never from the samples.
set(packaged_programs zelvo tconctl)
if(TARGET tavik_packaged)
  add_dependencies(package_contents tavik_packaged)
  list(APPEND packaged_programs tavik)
endif()

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME ${PANEL_PACKAGE_NAME}-${PROJECT_VERSION}-win64)
  # Unpacked, the zip is one folder of its own name.
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # What the programs need at run time, as the dynamic linker sees it, and nothing more.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
  # They enable the recovery unit at boot and forget it on removal.
  set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA
      "${PROJECT_SOURCE_DIR}/packaging/debian/postinst;${PROJECT_SOURCE_DIR}/packaging/debian/postrm")

  # A man page for each program, made from its page in docs/ (the one source of its usage and exit
  # codes), and the documents Debian asks every package for, compressed as Debian keeps them
  # (gzip -9n: no name or time stamp, so the bytes do not depend on the build).
  set(doc_folder share/doc/${PANEL_PACKAGE_NAME})
  set(packed ${CMAKE_BINARY_DIR}/packaging)
  set(packed_files)
  foreach(program IN LISTS packaged_programs)
    set(page ${packed}/${program}.1)
    list(APPEND packed_files ${page}.gz)
    add_custom_command(OUTPUT ${page}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${packed}
      COMMAND bash ${PANEL_REFERENCE_SCRIPT} man ${program} ${PROJECT_VERSION}
              ${PROJECT_SOURCE_DIR}/docs ${page}
      COMMAND gzip -9n -f ${page}
      DEPENDS ${PROJECT_SOURCE_DIR}/docs/${program}.md ${PANEL_REFERENCE_SOURCES}
      VERBATIM)
    # Optional: a tree installed for the tests has no need of them (they are made for the package,
    # whose test checks that it holds them).
    install(FILES ${page}.gz DESTINATION share/man/man1 OPTIONAL)
  endforeach()
  configure_file(${PROJECT_SOURCE_DIR}/packaging/debian/changelog.in ${packed}/changelog @ONLY)
  add_custom_command(OUTPUT ${packed}/changelog.gz
    COMMAND gzip -9n -c ${packed}/changelog > ${packed}/changelog.gz
    DEPENDS ${packed}/changelog)
  list(APPEND packed_files ${packed}/changelog.gz)
  # Not part of every build: only the package needs them, and they need pandoc.
  add_custom_target(packaged_documents DEPENDS ${packed_files})
  add_dependencies(package_contents packaged_documents)
  install(FILES ${packed}/changelog.gz DESTINATION ${doc_folder} OPTIONAL)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/debian/copyright DESTINATION ${doc_folder})

  # The pages that the man pages refer to, as plain text beside the changelog, without what only a
  # build tree has (scripts/reference names them too: REFERENCE_DOC_PAGES).
  foreach(page files panel-lock records linux-notebooks)
    set(text ${packed}/${page}.txt)
    add_custom_command(OUTPUT ${text}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${packed}
      COMMAND bash ${PANEL_REFERENCE_SCRIPT} text ${page} ${PROJECT_VERSION}
              ${PROJECT_SOURCE_DIR}/docs ${text}
      COMMAND gzip -9n -f ${text}
      DEPENDS ${PROJECT_SOURCE_DIR}/docs/${page}.md ${PANEL_REFERENCE_SOURCES}
      VERBATIM)
    add_custom_target(packaged_page_${page} DEPENDS ${text}.gz)
    add_dependencies(packaged_documents packaged_page_${page})
    install(FILES ${text}.gz DESTINATION ${doc_folder} OPTIONAL)
  endforeach()
endif()

include(CPack)
