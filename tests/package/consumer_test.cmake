# Builds the consumer project against this build and runs its conversion.
#   cmake -DMODE=find_package|subdirectory -DSOURCE_DIR=... -DBUILD_DIR=... -DWORK_DIR=...
#         -DC_COMPILER=... -DCXX_COMPILER=... -DGENERATOR=... -P consumer_test.cmake
# find_package installs BUILD_DIR into WORK_DIR/prefix first and checks that
# the programs, the image, the documentation and the headers arrived.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
set(configure ${CMAKE_COMMAND} -S ${SOURCE_DIR}/tests/package/consumer -B ${WORK_DIR}/build -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_BUILD_TYPE=Release)
if(MODE STREQUAL "find_package")
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})
  foreach(file bin/devpath bin/efisim share/fwtools/driver.efi share/fwtools/devpath-protocols.efi share/fwtools/devpath.efi share/man/man1/devpath.1 share/man/man1/efisim.1
          share/bash-completion/completions/devpath share/bash-completion/completions/efisim
          share/doc/fwtools/LICENSE share/doc/fwtools/CHANGELOG.md include/fwtools/devpath.h
          include/fwtools/devicepath/tables.h include/fwtools/uefi/base.h lib/cmake/fwtools/fwtoolsConfig.cmake)
    if(NOT EXISTS ${prefix}/${file})
      message(FATAL_ERROR "cmake --install left out ${file}")
    endif()
  endforeach()
  # The JSON reference is installed, and the installed devpath names that copy.
  set(reference ${prefix}/share/doc/fwtools/devpath-json.md)
  execute_process(COMMAND ${prefix}/bin/devpath to-text --help OUTPUT_VARIABLE help)
  string(REGEX REPLACE "[ \n]+" " " help "${help}")
  if(NOT EXISTS ${reference} OR NOT help MATCHES "described in ${reference}")
    message(FATAL_ERROR "the installed devpath does not name ${reference}:\n${help}")
  endif()
  run(${configure} -DCMAKE_PREFIX_PATH=${prefix})
elseif(MODE STREQUAL "subdirectory")
  run(${configure} -DFWTOOLS_SOURCE_DIR=${SOURCE_DIR})
else()
  message(FATAL_ERROR "MODE is find_package or subdirectory")
endif()
cmake_host_system_information(RESULT cores QUERY NUMBER_OF_LOGICAL_CORES)
run(${CMAKE_COMMAND} --build ${WORK_DIR}/build --parallel ${cores})

execute_process(COMMAND ${WORK_DIR}/build/convert "Pci(0x1C,0x0)/Pci(0x0,0x0)"
                RESULT_VARIABLE status OUTPUT_VARIABLE out)
set(expected "01010600001C0101060000007FFF0400\nPci(0x1C,0x0)/Pci(0x0,0x0)\n")
if(NOT status EQUAL 0 OR NOT out STREQUAL expected)
  message(FATAL_ERROR "convert gave (${status}):\n${out}\nexpected:\n${expected}")
endif()

# The warnings the tool prints, word for word.
foreach(text "Pci(0x1C,0x100)" "Pci(zz,0)" "HD(1,GPT,5C1C8A41-1B2E-4D4A-9C0E-4A2F7E1B3D55)")
  execute_process(COMMAND ${WORK_DIR}/build/convert ${text} RESULT_VARIABLE status OUTPUT_VARIABLE out)
  execute_process(COMMAND ${BUILD_DIR}/tools/devpath to-binary ${text} ERROR_VARIABLE tool_err OUTPUT_QUIET)
  string(REGEX MATCHALL "warning: [^\n]*\n" consumer_warnings "${out}")
  string(REGEX MATCHALL "warning: [^\n]*\n" tool_warnings "${tool_err}")
  if(NOT status EQUAL 0 OR NOT consumer_warnings OR NOT consumer_warnings STREQUAL tool_warnings)
    message(FATAL_ERROR "convert ${text} warned:\n${consumer_warnings}\nthe tool:\n${tool_warnings}")
  endif()
endforeach()
message(STATUS "${MODE}: the consumer converted a path both ways and got the tool's warnings")
