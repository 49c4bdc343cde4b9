# The hardening that Debian builds its packages with, as dpkg-buildflags gives it with every
# feature on (fortified functions, stack protector, format checks, relro and immediate binding),
# so that the Debian package's programs and libraries are built as Debian's own are. Only in an
# optimised build (the packages' and the tests' native one): fortified functions need optimisation,
# and the sanitizer builds keep their own flags. Its debug and optimisation flags stay out: the
# presets choose those.
if(WIN32 OR NOT CMAKE_BUILD_TYPE STREQUAL "Release")
  return()
endif()

find_program(PANEL_DPKG_BUILDFLAGS dpkg-buildflags)
set(hardening_compile)
set(hardening_link)
if(PANEL_DPKG_BUILDFLAGS)
  foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
    execute_process(
      COMMAND ${CMAKE_COMMAND} -E env DEB_BUILD_MAINT_OPTIONS=hardening=+all
              ${PANEL_DPKG_BUILDFLAGS} --get ${kind}
      OUTPUT_VARIABLE flags OUTPUT_STRIP_TRAILING_WHITESPACE)
    separate_arguments(flags UNIX_COMMAND "${flags}")
    foreach(flag IN LISTS flags)
      if(flag MATCHES "^-(g|O|ffile-prefix-map)")
        continue()
      endif()
      if(kind STREQUAL "LDFLAGS")
        list(APPEND hardening_link ${flag})
      else()
        list(APPEND hardening_compile ${flag})
      endif()
    endforeach()
  endforeach()
else()
  # What dpkg-buildflags of Debian 12 gives, for a machine without it.
  set(hardening_compile -Wdate-time -D_FORTIFY_SOURCE=2 -fstack-protector-strong -Wformat
      -Werror=format-security)
  set(hardening_link -Wl,-z,relro -Wl,-z,now)
endif()
list(REMOVE_DUPLICATES hardening_compile)
add_compile_options(${hardening_compile})
add_link_options(${hardening_link})
message(STATUS "Hardening as Debian's packages: ${hardening_compile} ${hardening_link}")
