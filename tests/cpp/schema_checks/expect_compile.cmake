# Compiles SOURCE with CASE defined (none: the declarations as they should be)
# and checks the outcome: with a case, the compile must fail and print
# EXPECT, the message of the check that refuses it; without, it must succeed.
#   cmake -DCOMPILER=... -DSOURCE=... -DINCLUDE=... [-DCASE=... -DEXPECT=...] -P expect_compile.cmake
set(args -std=c++20 -fsyntax-only "-I${INCLUDE}" "${SOURCE}")
if(CASE)
  list(PREPEND args "-D${CASE}")
endif()
execute_process(COMMAND "${COMPILER}" ${args} RESULT_VARIABLE result OUTPUT_VARIABLE out
                ERROR_VARIABLE out)
if(NOT CASE)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the correct declarations do not compile:\n${out}")
  endif()
  return()
endif()
if(result EQUAL 0)
  message(FATAL_ERROR "${CASE} compiled, but its declaration must be refused")
endif()
string(FIND "${out}" "${EXPECT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${CASE} failed to compile without the message \"${EXPECT}\":\n${out}")
endif()
