# Run as a test: cmake -DCXX=<compiler> -DINCLUDE_SOURCE=<src> -DINCLUDE_GENERATED=<dir>
#   -DSOURCE=<asset_key.cpp> -P check_asset_keys.cmake
# In each way that code names an asset, a listed key compiles and a misspelt
# one stops the compiler with the message of tzr/assets/assets.hpp.
set(message "unknown_asset_key_list_it_in_assets_embedded_txt_or_pack_it_with_tzr_pack_archive")
set(failures "")
foreach(form 1 2 3)
  foreach(key "validator/validate.wasm" "validator/validate.wsam" "validator/" "")
    execute_process(
      COMMAND ${CXX} -std=c++20 -fsyntax-only -I${INCLUDE_SOURCE} -I${INCLUDE_GENERATED}
              -DTZR_TEST_FORM=${form} "-DTZR_TEST_KEY=\"${key}\"" ${SOURCE}
      RESULT_VARIABLE result
      OUTPUT_VARIABLE output
      ERROR_VARIABLE output)
    if(key STREQUAL "validator/validate.wasm")
      if(NOT result EQUAL 0)
        string(APPEND failures "form ${form}: the listed key \"${key}\" does not compile:\n${output}\n")
      endif()
    elseif(result EQUAL 0)
      string(APPEND failures "form ${form}: the unlisted key \"${key}\" compiles\n")
    elseif(NOT output MATCHES "${message}")
      string(APPEND failures "form ${form}: \"${key}\" fails without naming the cause:\n${output}\n")
    endif()
  endforeach()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
message(STATUS "12 compilations: 3 listed keys compiled, 9 misspelt ones failed with the message")
