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
# A generator lists its outputs at configure time (`GENERATOR --list`, paths
# relative to its output folder; cmake reconfigures when the generator or a
# LIST_INPUTS file changes) and writes them under FOLDER at build time
# (`GENERATOR OUT_DIR`) whenever the generator, one of INPUTS or, with
# LISTED_SOURCES_IN, the source of the same path there changes. FILES_VAR
# receives the produced files.
set(TZR_GENERATED_ASSETS_DIR ${CMAKE_CURRENT_BINARY_DIR}/generated/assets)
function(tzr_generate_assets)
  cmake_parse_arguments(ARG "" "GENERATOR;FOLDER;FILES_VAR;LISTED_SOURCES_IN;COMMENT"
                        "LIST_INPUTS;INPUTS" ${ARGN})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${ARG_GENERATOR}
                                                                 ${ARG_LIST_INPUTS})
  execute_process(
    COMMAND ${Python_EXECUTABLE} ${ARG_GENERATOR} --list
    OUTPUT_VARIABLE listed OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" listed "${listed}")
  set(out_dir ${TZR_GENERATED_ASSETS_DIR}/${ARG_FOLDER})
  list(TRANSFORM listed PREPEND ${out_dir}/ OUTPUT_VARIABLE files)
  set(sources)
  if(ARG_LISTED_SOURCES_IN)
    list(TRANSFORM listed PREPEND ${ARG_LISTED_SOURCES_IN}/ OUTPUT_VARIABLE sources)
  endif()
  add_custom_command(
    OUTPUT ${files}
    COMMAND ${Python_EXECUTABLE} ${ARG_GENERATOR} ${out_dir}
    DEPENDS ${ARG_GENERATOR} ${ARG_LIST_INPUTS} ${ARG_INPUTS} ${sources}
    COMMENT "${ARG_COMMENT}")
  set(${ARG_FILES_VAR} ${files} PARENT_SCOPE)
endfunction()

# The validation runners of several generations come from one template.
set(TZR_RUNNER_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/assets/validation/runner)
tzr_generate_assets(
  GENERATOR ${TZR_RUNNER_SOURCE_DIR}/generate.py FOLDER validation FILES_VAR TZR_RUNNER_FILES
  LIST_INPUTS ${TZR_RUNNER_SOURCE_DIR}/generations.ini
  INPUTS ${TZR_RUNNER_SOURCE_DIR}/run_validation.py.in
  COMMENT "Producing the validation runners")

# The run scripts that unpack the script package share their bootstrap: it
# is held once as a frame, and each script's own text marks where it goes.
set(TZR_FRAME_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/assets/scripting/frame)
tzr_generate_assets(
  GENERATOR ${TZR_FRAME_SOURCE_DIR}/generate.py FOLDER framed FILES_VAR TZR_FRAMED_FILES
  LIST_INPUTS ${TZR_FRAME_SOURCE_DIR}/scripts.txt
  INPUTS ${TZR_FRAME_SOURCE_DIR}/bootstrap.py.in
         ${CMAKE_CURRENT_SOURCE_DIR}/assets/validation/env/env_preamble.sh
         ${CMAKE_CURRENT_SOURCE_DIR}/assets/lookalike_media/activated_audiences_view.py
         ${CMAKE_CURRENT_SOURCE_DIR}/assets/lookalike_media/shared_insights.py
         ${CMAKE_CURRENT_SOURCE_DIR}/assets/audience_builder/shared/compute_insights.py
         ${CMAKE_CURRENT_SOURCE_DIR}/assets/audience_builder/shared/compute_relevant_users.py
         ${CMAKE_CURRENT_SOURCE_DIR}/assets/audience_builder/shared/get_data_attributes.py
         ${CMAKE_CURRENT_SOURCE_DIR}/assets/audience_builder/shared/prepare_user_data.py
         ${CMAKE_CURRENT_SOURCE_DIR}/assets/media_insights/shared/compute_insights.py
         ${CMAKE_CURRENT_SOURCE_DIR}/assets/media_insights/shared/prepare_training_data.py
         ${TZR_FRAME_SOURCE_DIR}/script_root.py
         ${CMAKE_CURRENT_SOURCE_DIR}/assets/lookalike_media/early/parts/unpack.py
         ${CMAKE_CURRENT_SOURCE_DIR}/assets/lookalike_media/early/parts/overlap_basic.py
         ${CMAKE_CURRENT_SOURCE_DIR}/assets/lookalike_media/early/parts/consentless_overlap_insights.py
         ${CMAKE_CURRENT_SOURCE_DIR}/assets/lookalike_media/early/parts/score_users.py
         ${CMAKE_CURRENT_SOURCE_DIR}/assets/lookalike_media/early/parts/modelled_audience_insights.py
  LISTED_SOURCES_IN ${CMAKE_CURRENT_SOURCE_DIR}/assets
  COMMENT "Framing the run scripts")

# The statistics scripts of the data lab versions come from two sources.
set(TZR_DATA_LAB_SOURCE_DIR ${CMAKE_CURRENT_SOURCE_DIR}/assets/data_lab)
tzr_generate_assets(
  GENERATOR ${TZR_DATA_LAB_SOURCE_DIR}/generate.py FOLDER data_lab FILES_VAR TZR_DATA_LAB_FILES
  INPUTS ${TZR_DATA_LAB_SOURCE_DIR}/csv_statistics.py
         ${TZR_DATA_LAB_SOURCE_DIR}/publisher_data_statistics.py
         ${TZR_FRAME_SOURCE_DIR}/generate.py ${TZR_FRAME_SOURCE_DIR}/bootstrap.py.in
         ${TZR_FRAME_SOURCE_DIR}/script_root.py
  COMMENT "Producing the data lab statistics scripts")

# Script packages: each archive is packed from its manifest at build time and
# embedded under its key (cmake/pack_archive.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/pack_archive.cmake)
tzr_pack_archive(KEY media/vx_media_dcr.tar.gz
                 MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/assets/media/vx_media_dcr.txt)
tzr_pack_archive(KEY data_lab/vx_media_dcr.tar.gz
                 MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/assets/data_lab/vx_media_dcr.txt)
tzr_pack_archive(KEY media/vx_media_dcr_audience_builder.tar.gz
                 MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/assets/media/vx_media_dcr_audience_builder.txt)
tzr_pack_archive(KEY media/vx_media_dcr_audience_builder_v0_to_v4.tar.gz
                 MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/assets/media/vx_media_dcr_audience_builder_v0_to_v4.txt)
tzr_pack_archive(KEY media/vx_media_dcr_lookalike_v1.tar.gz
                 MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/assets/media/vx_media_dcr_lookalike_v1.txt)
tzr_pack_archive(KEY media/vx_media_dcr-0.1.0.tar.gz
                 MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/assets/media/vx_media_dcr_lookalike_0.1.0.txt)
tzr_pack_archive(KEY media/vx_media_dcr-0.2.0.tar.gz
                 MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/assets/media/vx_media_dcr_lookalike_0.2.0.txt)
tzr_pack_archive(KEY media/vx_media_dcr-0.3.0.tar.gz
                 MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/assets/media/vx_media_dcr_lookalike_0.3.0.txt)
tzr_pack_archive(KEY media/vx_media_dcr_lookalike_v2.tar.gz
                 MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/assets/media/vx_media_dcr_lookalike_v2.txt)
tzr_pack_archive(KEY media/vx_media_dcr_lookalike_v3.tar.gz
                 MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/assets/media/vx_media_dcr_lookalike_v3.txt)
# Media insights compute v0 to v2 share one package, v3 has its own; v4 ships
# the v5 package (media/vx_media_dcr.tar.gz).
tzr_pack_archive(KEY media/vx_media_dcr_media_insights_v0_to_v2.tar.gz
                 MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/assets/media/vx_media_dcr_media_insights_v0_to_v2.txt)
tzr_pack_archive(KEY media/vx_media_dcr_media_insights_v3.tar.gz
                 MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/assets/media/vx_media_dcr_media_insights_v3.txt)
# A small package (about 500 bytes packed) that the C++ tests follow through
# packing and embedding. It is embedded whether or not the tests are built: the
# list of keys must be the same in both builds, as the header of keys that it
# gives is included by nearly every source, and a test build after a plain
# `pip install .` (or the other way round) would compile them all again.
tzr_pack_archive(KEY tests/fixture_package.tar.gz
                 MANIFEST ${CMAKE_CURRENT_SOURCE_DIR}/tests/scripts/fixture_package/package.txt)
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
          ${TZR_DATA_LAB_FILES} ${TZR_PACKED_ASSET_FILES}
  COMMENT "Embedding assets")
add_custom_target(tzr_asset_keys DEPENDS ${TZR_GENERATED_DIR}/asset_keys.hpp)
add_dependencies(tzr_core tzr_asset_keys)
target_sources(tzr_core PRIVATE ${TZR_GENERATED_DIR}/assets_data.cpp)
