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
