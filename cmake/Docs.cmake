# The API reference of the installed devpath headers, built by Doxygen where
# it is found: the target docs (part of the default build, so that the
# install and the fwtools-dev package carry it), and with the tests the ctest
# test api_reference, which builds it again with every warning an error.
find_package(Doxygen QUIET)
set(FWT_DOXYGEN_HEADERS ${PROJECT_SOURCE_DIR}/host/devpath/devpath.h
  ${PROJECT_SOURCE_DIR}/host/devpath/boot_variables.h ${PROJECT_SOURCE_DIR}/host/devpath/keywords.h)
set(FWT_DOXYGEN_PAGES ${PROJECT_SOURCE_DIR}/docs/api/mainpage.md)
set(FWT_DOXYGEN_EXAMPLES ${PROJECT_SOURCE_DIR}/tests/api/example.cpp ${PROJECT_SOURCE_DIR}/tests/api/example.out)

if(NOT DOXYGEN_FOUND)
  message(STATUS "doxygen not found: no API reference (target docs)")
  if(FWT_TESTS)
    add_test(NAME api_reference COMMAND ${CMAKE_COMMAND} -E echo
      "api_reference: skipped: doxygen not found (scripts/bootstrap installs it)")
    set_tests_properties(api_reference PROPERTIES LABELS docs SKIP_REGULAR_EXPRESSION "skipped: doxygen not found")
  endif()
  return()
endif()

list(JOIN FWT_DOXYGEN_HEADERS " " FWT_DOXYGEN_INPUT)
string(APPEND FWT_DOXYGEN_INPUT " ${FWT_DOXYGEN_PAGES}")
# doxygen writes OUTPUT/html; the test's copy goes elsewhere so that the two never meet.
foreach(variant docs check)
  set(FWT_DOXYGEN_OUTPUT ${PROJECT_BINARY_DIR}/api-${variant})
  set(FWT_DOXYGEN_WARN_AS_ERROR NO)
  if(variant STREQUAL "check")
    set(FWT_DOXYGEN_WARN_AS_ERROR FAIL_ON_WARNINGS)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/docs/api/Doxyfile.in ${PROJECT_BINARY_DIR}/Doxyfile-${variant} @ONLY)
endforeach()

set(FWT_API_INDEX ${PROJECT_BINARY_DIR}/api-docs/html/index.html)
add_custom_command(
  OUTPUT ${FWT_API_INDEX}
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${PROJECT_BINARY_DIR}/api-docs/html
  COMMAND Doxygen::doxygen ${PROJECT_BINARY_DIR}/Doxyfile-docs
  DEPENDS ${FWT_DOXYGEN_HEADERS} ${FWT_DOXYGEN_PAGES} ${FWT_DOXYGEN_EXAMPLES}
          ${PROJECT_SOURCE_DIR}/docs/api/Doxyfile.in
  COMMENT "API reference (Doxygen) in ${PROJECT_BINARY_DIR}/api-docs/html"
  VERBATIM)
add_custom_target(docs ALL DEPENDS ${FWT_API_INDEX})

if(FWT_TESTS)
  add_test(NAME api_reference
    COMMAND ${CMAKE_COMMAND} -DDOXYGEN=$<TARGET_FILE:Doxygen::doxygen>
      -DCONFIG=${PROJECT_BINARY_DIR}/Doxyfile-check -DOUTPUT=${PROJECT_BINARY_DIR}/api-check
      -P ${PROJECT_SOURCE_DIR}/cmake/CheckApiReference.cmake)
  set_tests_properties(api_reference PROPERTIES LABELS docs)
endif()
