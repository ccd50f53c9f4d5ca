# Fails when the image file passes IMAGE_BUDGET bytes or the code and data of
# the objects in ENGINE_OBJECTS (separated by |) pass ENGINE_BUDGET bytes.
# cmake -DIMAGE=... -DIMAGE_BUDGET=... -DSIZE_TOOL=... -DENGINE_OBJECTS=... -DENGINE_BUDGET=... -P this file
file(SIZE ${IMAGE} image_size)
string(REPLACE "|" ";" engine_objects "${ENGINE_OBJECTS}")
execute_process(COMMAND ${SIZE_TOOL} --totals ${engine_objects}
  OUTPUT_VARIABLE size_report RESULT_VARIABLE size_status)
if(NOT size_status EQUAL 0)
  message(FATAL_ERROR "${SIZE_TOOL} failed: ${size_report}")
endif()
string(REGEX MATCH "[ \t]*[0-9]+[ \t]+[0-9]+[ \t]+[0-9]+[ \t]+([0-9]+)[ \t]+[0-9a-f]+[ \t]+\\(TOTALS\\)" totals "${size_report}")
if(NOT totals)
  message(FATAL_ERROR "no totals in: ${size_report}")
endif()
set(engine_size ${CMAKE_MATCH_1})
message(STATUS "${IMAGE}: ${image_size} bytes of ${IMAGE_BUDGET}; format engine: ${engine_size} bytes of ${ENGINE_BUDGET}")
if(image_size GREATER IMAGE_BUDGET)
  message(FATAL_ERROR "the image is ${image_size} bytes, over its budget of ${IMAGE_BUDGET}")
endif()
if(engine_size GREATER ENGINE_BUDGET)
  message(FATAL_ERROR "the format engine is ${engine_size} bytes, over its budget of ${ENGINE_BUDGET}")
endif()
