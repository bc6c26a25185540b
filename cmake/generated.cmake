# Sources generated at build time from data that ships with the build's Python.
set(TZR_GENERATED_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated/tzr)
file(MAKE_DIRECTORY ${TZR_GENERATED_DIR})

add_custom_command(
  OUTPUT ${TZR_GENERATED_DIR}/unicode_tables.inc
  COMMAND ${Python_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/gen_unicode_tables.py
          ${TZR_GENERATED_DIR}/unicode_tables.inc
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scripts/gen_unicode_tables.py
  COMMENT "Generating Unicode escape tables")
add_custom_target(tzr_generated DEPENDS ${TZR_GENERATED_DIR}/unicode_tables.inc)
add_dependencies(tzr_core tzr_generated)

# The assets that compiled rooms carry. Every file under assets/ is a
# dependency, so editing a shipped script rebuilds the embedded copy.
file(GLOB_RECURSE TZR_ASSET_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/assets/*)
add_custom_command(
  OUTPUT ${TZR_GENERATED_DIR}/assets_data.cpp
  COMMAND ${Python_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/embed_assets.py
          ${CMAKE_CURRENT_SOURCE_DIR}/assets/embedded.txt ${TZR_GENERATED_DIR}/assets_data.cpp
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scripts/embed_assets.py ${TZR_ASSET_FILES}
  COMMENT "Embedding assets")
target_sources(tzr_core PRIVATE ${TZR_GENERATED_DIR}/assets_data.cpp)
