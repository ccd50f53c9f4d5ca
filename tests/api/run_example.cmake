# ctest api_example: runs PROGRAM on INPUT and compares what it prints with
# EXPECTED, the output the API reference's main page shows.
execute_process(COMMAND ${PROGRAM} ${INPUT} RESULT_VARIABLE status OUTPUT_VARIABLE printed ERROR_VARIABLE err)
file(READ ${EXPECTED} expected)
if(NOT status EQUAL 0 OR NOT printed STREQUAL expected)
  message(FATAL_ERROR "the example exited ${status} and printed:\n${printed}${err}\ninstead of:\n${expected}")
endif()
