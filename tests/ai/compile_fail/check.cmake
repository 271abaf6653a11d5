# Compiles gateway_cases.cpp for every case: case 0 must build, the others must fail with a
# compiler error about the call (not about a missing header). The errors are printed, so the
# test log shows what a forgotten call site is told.
# In: COMPILER, FLAGS_FILE (one flag a line), SOURCE, CASES.
file(STRINGS "${FLAGS_FILE}" flags)
set(failures "")
foreach(n RANGE ${CASES})
  execute_process(
    COMMAND "${COMPILER}" ${flags} -std=c++20 -fsyntax-only -DCASE=${n} "${SOURCE}"
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX MATCH "[^\n]*error:[^\n]*" first_error "${err}")
  message(STATUS "case ${n}: exit ${rc}: ${first_error}")
  if(n EQUAL 0)
    if(NOT rc EQUAL 0)
      string(APPEND failures "case 0 (the sound call site) did not build:\n${err}\n")
    endif()
  elseif(rc EQUAL 0)
    string(APPEND failures "case ${n} built, but it hands unscrubbed text on\n")
  elseif(err MATCHES "No such file|fatal error")
    string(APPEND failures "case ${n} failed for another reason:\n${err}\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
