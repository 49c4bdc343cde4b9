# What makes the five builds of `make test` cheaper, each used only where it is installed, so a
# machine without it (as after `install-deps.sh --demo`) builds as before.

# A compiler cache, for a machine that keeps one between runs (ccache's own folder, ~/.cache/ccache
# unless CCACHE_DIR says otherwise). The tests' precompiled headers need the sloppiness below: the
# header is made just before the sources that include it, and ccache cannot see which macros or
# time stamps a precompiled header holds. Paths are hashed relative to the source tree and without
# the working folder, so that a clone in another folder finds what an earlier clone left.
option(PANEL_COMPILER_CACHE "Compile through ccache when it is installed" ON)
if(PANEL_COMPILER_CACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
  find_program(PANEL_CCACHE ccache)
  if(PANEL_CCACHE)
    set(CMAKE_CXX_COMPILER_LAUNCHER
      env
      CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime
      CCACHE_BASEDIR=${PROJECT_SOURCE_DIR}
      CCACHE_NOHASHDIR=1
      ${PANEL_CCACHE})
  endif()
endif()

# mold links the native programs and tests in a fraction of GNU ld's time. The Windows build stays
# with MinGW's GNU ld, which makes the PE files that program_file_tests reads back.
option(PANEL_FAST_LINKER "Link native builds with mold when it is installed" ON)
if(PANEL_FAST_LINKER AND NOT CMAKE_CROSSCOMPILING AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  find_program(PANEL_MOLD mold)
  if(PANEL_MOLD)
    add_link_options(-fuse-ld=mold)
  endif()
endif()

# Unity builds: each target's sources compiled a few at a time as one, so that the headers every
# source includes (the standard library, the JSON and command-line libraries, GoogleTest) are
# parsed and their inline code compiled once per batch instead of once per source. It halved the
# compile time of a cold build. A source's file-local names (anonymous namespaces, statics) are
# then shared with its batch, so they must be unique within their target; the build fails on a
# clash, in every preset alike. -DPANEL_UNITY_BUILD=OFF compiles each source alone.
option(PANEL_UNITY_BUILD "Compile each target's sources in batches" ON)
if(PANEL_UNITY_BUILD)
  set(CMAKE_UNITY_BUILD ON)
endif()
