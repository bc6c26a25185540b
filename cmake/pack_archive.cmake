# tzr_pack_archive(KEY <asset key> MANIFEST <packing manifest>)
#
# Packs a script package at build time with scripts/pack_archive.py (sorted
# members, mode 0644, owner root/wheel, mtime 0, gzip mtime 0: the same bytes
# on every build) and embeds the archive as the asset KEY, so that code names
# it as tzr::assets::get("KEY") like any other asset. The packer lists the
# files it reads when the build is configured (editing the manifest configures
# again), so editing a module or the manifest repacks the archive. The list is
# not taken from a depfile: with Ninja, CMake rewrites a depfile with its own
# cmake program, whose path is on the command line, and the cmake of pip's
# isolated build environment has a new path on every `pip install .`, so the
# archives were packed and the assets embedded again on every install.
#
# Call it before the embedding step in cmake/generated.cmake: the list of keys
# is fixed when that step is set up.
function(tzr_pack_archive)
  cmake_parse_arguments(PARSE_ARGV 0 ARG "" "KEY;MANIFEST" "")
  if(NOT ARG_KEY OR NOT ARG_MANIFEST OR ARG_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "usage: tzr_pack_archive(KEY <asset key> MANIFEST <packing manifest>)")
  endif()
  cmake_path(ABSOLUTE_PATH ARG_MANIFEST BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR})
  set(out ${TZR_GENERATED_ASSETS_DIR}/packed/${ARG_KEY})
  set(packer ${PROJECT_SOURCE_DIR}/scripts/pack_archive.py)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packer} ${ARG_MANIFEST})
  execute_process(
    COMMAND ${Python_EXECUTABLE} ${packer} ${ARG_MANIFEST} --list-inputs
    OUTPUT_VARIABLE inputs OUTPUT_STRIP_TRAILING_WHITESPACE
    COMMAND_ERROR_IS_FATAL ANY)
  string(REPLACE "\n" ";" inputs "${inputs}")
  add_custom_command(
    OUTPUT ${out}
    COMMAND ${Python_EXECUTABLE} ${packer} ${ARG_MANIFEST} ${out}
    DEPENDS ${packer} ${inputs}
    COMMENT "Packing ${ARG_KEY}")
  set_property(GLOBAL APPEND PROPERTY TZR_PACKED_ASSETS "${ARG_KEY}=${out}")
  set_property(GLOBAL APPEND PROPERTY TZR_PACKED_ASSET_FILES ${out})
endfunction()
