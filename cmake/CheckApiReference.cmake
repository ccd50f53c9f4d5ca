# ctest api_reference: builds the API reference with CONFIG, where every
# Doxygen warning fails the run, into OUTPUT, and checks that the main page
# holds the example's code and output and that the headers' functions are
# documented.
file(REMOVE_RECURSE ${OUTPUT})
execute_process(COMMAND ${DOXYGEN} ${CONFIG} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "doxygen reported warnings (exit status ${status}):\n${err}${out}")
endif()

function(expect file text)
  if(NOT EXISTS ${OUTPUT}/html/${file})
    message(FATAL_ERROR "the API reference has no ${file}")
  endif()
  file(READ ${OUTPUT}/html/${file} page)
  string(FIND "${page}" "${text}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${file} of the API reference does not hold \"${text}\"")
  endif()
endfunction()

# The three snippets, the program and what it printed.
expect(index.html "ConvertPath")
expect(index.html "ShowBootEntry")
expect(index.html "StrictBytes")
expect(index.html "usage: example BOOT-VARIABLE-FILE")
expect(index.html "display form: PciRoot(0x0)")
expect(namespacedevpath.html "TextToPath")
expect(namespacedevpath.html "DecodeLoadOption")
expect(namespacedevpath.html "ReadBootVariables")
message(STATUS "API reference: no warnings, the main page holds the examples")
