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

# Assets produced during the build; the manifest names them "@generated/...".
# The validation runners of several generations come from one template: the
# generator lists its outputs at configure time (reconfiguring when its
# sections change) and reruns when the template or its values change.
set(TZR_GENERATED_ASSETS_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated/assets)
set(TZR_RUNNER_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/assets/validation/runner)
set(TZR_RUNNER_INPUTS ${TZR_RUNNER_SOURCE_DIR}/generate.py ${TZR_RUNNER_SOURCE_DIR}/generations.ini
                      ${TZR_RUNNER_SOURCE_DIR}/run_validation.py.in)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${TZR_RUNNER_SOURCE_DIR}/generate.py ${TZR_RUNNER_SOURCE_DIR}/generations.ini)
execute_process(
  COMMAND ${Python_EXECUTABLE} ${TZR_RUNNER_SOURCE_DIR}/generate.py --list
  OUTPUT_VARIABLE TZR_RUNNER_LIST OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" TZR_RUNNER_LIST "${TZR_RUNNER_LIST}")
list(TRANSFORM TZR_RUNNER_LIST PREPEND ${TZR_GENERATED_ASSETS_DIR}/validation/
     OUTPUT_VARIABLE TZR_RUNNER_FILES)
add_custom_command(
  OUTPUT ${TZR_RUNNER_FILES}
  COMMAND ${Python_EXECUTABLE} ${TZR_RUNNER_SOURCE_DIR}/generate.py
          ${TZR_GENERATED_ASSETS_DIR}/validation
  DEPENDS ${TZR_RUNNER_INPUTS}
  COMMENT "Producing the validation runners")

# The assets that compiled rooms carry. Every file under assets/ and every
# produced asset is a dependency, so editing a shipped script or a template
# rebuilds the embedded copy.
file(GLOB_RECURSE TZR_ASSET_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/assets/*)
add_custom_command(
  OUTPUT ${TZR_GENERATED_DIR}/assets_data.cpp
  COMMAND ${Python_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/scripts/embed_assets.py
          ${CMAKE_CURRENT_SOURCE_DIR}/assets/embedded.txt ${TZR_GENERATED_DIR}/assets_data.cpp
          ${TZR_GENERATED_ASSETS_DIR}
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/scripts/embed_assets.py ${TZR_ASSET_FILES} ${TZR_RUNNER_FILES}
  COMMENT "Embedding assets")
target_sources(tzr_core PRIVATE ${TZR_GENERATED_DIR}/assets_data.cpp)
