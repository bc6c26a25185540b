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

# The run scripts that unpack the script package share their bootstrap: it
# is held once as a frame, and each script's own text marks where it goes.
set(TZR_FRAME_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/assets/scripting/frame)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${TZR_FRAME_SOURCE_DIR}/generate.py ${TZR_FRAME_SOURCE_DIR}/scripts.txt)
execute_process(
  COMMAND ${Python_EXECUTABLE} ${TZR_FRAME_SOURCE_DIR}/generate.py --list
  OUTPUT_VARIABLE TZR_FRAMED_LIST OUTPUT_STRIP_TRAILING_WHITESPACE
  COMMAND_ERROR_IS_FATAL ANY)
string(REPLACE "\n" ";" TZR_FRAMED_LIST "${TZR_FRAMED_LIST}")
list(TRANSFORM TZR_FRAMED_LIST PREPEND ${TZR_GENERATED_ASSETS_DIR}/framed/
     OUTPUT_VARIABLE TZR_FRAMED_FILES)
list(TRANSFORM TZR_FRAMED_LIST PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/assets/
     OUTPUT_VARIABLE TZR_FRAMED_BODIES)
add_custom_command(
  OUTPUT ${TZR_FRAMED_FILES}
  COMMAND ${Python_EXECUTABLE} ${TZR_FRAME_SOURCE_DIR}/generate.py
          ${TZR_GENERATED_ASSETS_DIR}/framed
  DEPENDS ${TZR_FRAME_SOURCE_DIR}/generate.py ${TZR_FRAME_SOURCE_DIR}/scripts.txt
          ${TZR_FRAME_SOURCE_DIR}/bootstrap.py.in ${TZR_FRAMED_BODIES}
  COMMENT "Framing the run scripts")

# Script packages: each archive is packed from its manifest at build time and
# embedded under its key (cmake/pack_archive.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/pack_archive.cmake)
tzr_pack_archive(KEY media/vx_media_dcr.tar.gz
                 MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/assets/media/vx_media_dcr.txt)
tzr_pack_archive(KEY data_lab/vx_media_dcr.tar.gz
                 MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/assets/data_lab/vx_media_dcr.txt)
tzr_pack_archive(KEY media/vx_media_dcr_audience_builder.tar.gz
                 MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/assets/media/vx_media_dcr_audience_builder.txt)
if(TZR_BUILD_TESTS)
  # A small package that the tests follow through packing and embedding.
  tzr_pack_archive(KEY tests/fixture_package.tar.gz
                   MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts/fixture_package/package.txt)
endif()
get_property(TZR_PACKED_ASSETS GLOBAL PROPERTY TZR_PACKED_ASSETS)
get_property(TZR_PACKED_ASSET_FILES GLOBAL PROPERTY TZR_PACKED_ASSET_FILES)
list(TRANSFORM TZR_PACKED_ASSETS PREPEND --extra= OUTPUT_VARIABLE TZR_EXTRA_ASSET_ARGS)

# The assets that compiled rooms carry, in two steps. The header of keys
# depends on the lists only: every file that names a key includes it, and
# editing an asset should not recompile them. The data depends on every file
# under assets/ and every produced asset, so editing a shipped script or a
# template rebuilds the embedded copy.
set(TZR_ASSET_MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/assets/embedded.txt)
set(TZR_EMBED_SCRIPT ${CMAKE_CURRENT_SOURCE_DIR}/scripts/embed_assets.py)
add_custom_command(
  OUTPUT ${TZR_GENERATED_DIR}/asset_keys.hpp
  COMMAND ${Python_EXECUTABLE} ${TZR_EMBED_SCRIPT} ${TZR_ASSET_MANIFEST}
          --header ${TZR_GENERATED_DIR}/asset_keys.hpp ${TZR_EXTRA_ASSET_ARGS}
  DEPENDS ${TZR_EMBED_SCRIPT} ${TZR_ASSET_MANIFEST}
  COMMENT "Listing the asset keys")
file(GLOB_RECURSE TZR_ASSET_FILES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/assets/*)
add_custom_command(
  OUTPUT ${TZR_GENERATED_DIR}/assets_data.cpp
  COMMAND ${Python_EXECUTABLE} ${TZR_EMBED_SCRIPT} ${TZR_ASSET_MANIFEST}
          --source ${TZR_GENERATED_DIR}/assets_data.cpp --generated ${TZR_GENERATED_ASSETS_DIR}
          ${TZR_EXTRA_ASSET_ARGS}
  DEPENDS ${TZR_EMBED_SCRIPT} ${TZR_ASSET_FILES} ${TZR_RUNNER_FILES} ${TZR_FRAMED_FILES}
          ${TZR_PACKED_ASSET_FILES}
  COMMENT "Embedding assets")
add_custom_target(tzr_asset_keys DEPENDS ${TZR_GENERATED_DIR}/asset_keys.hpp)
add_dependencies(tzr_core tzr_asset_keys)
target_sources(tzr_core PRIVATE ${TZR_GENERATED_DIR}/assets_data.cpp)
