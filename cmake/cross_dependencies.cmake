# The header-only libraries and GoogleTest for a cross build, from the same Debian packages as the
# native build: their headers through a folder of their own (the host's /usr/include must not be
# on a cross compiler's path) and GoogleTest built from its packaged sources.
set(cross_include ${CMAKE_BINARY_DIR}/cross-include)
file(MAKE_DIRECTORY ${cross_include})
file(CREATE_LINK /usr/include/nlohmann ${cross_include}/nlohmann SYMBOLIC)
file(CREATE_LINK /usr/include/CLI ${cross_include}/CLI SYMBOLIC)

add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED GLOBAL)
set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
  INTERFACE_INCLUDE_DIRECTORIES ${cross_include})
set(nlohmann_json_FOUND TRUE)
add_library(CLI11::CLI11 INTERFACE IMPORTED GLOBAL)
set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES ${cross_include})
set(CLI11_FOUND TRUE)
