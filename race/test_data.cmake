# Runs `bkdata build` into a fresh OUT (what the tests copy for a data root
# of their own) and touches STAMP once it is whole.
file(REMOVE_RECURSE ${OUT} ${STAMP})
execute_process(COMMAND ${BKDATA} build ${OUT} OUTPUT_VARIABLE output ERROR_VARIABLE errors RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "bkdata build ${OUT} failed (${rc}):\n${output}${errors}")
endif()
file(TOUCH ${STAMP})
