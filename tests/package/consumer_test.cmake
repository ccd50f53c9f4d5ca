# Builds the consumer project against this build and runs its conversion.
#   cmake -DMODE=find_package|subdirectory -DSOURCE_DIR=... -DBUILD_DIR=... -DWORK_DIR=...
#         -DC_COMPILER=... -DCXX_COMPILER=... -DGENERATOR=... -P consumer_test.cmake
# find_package installs BUILD_DIR into WORK_DIR/prefix first and checks that
# the programs, the image and the documentation arrived, that the headers are
# exactly the public ones and what they include, and that no folder is empty;
# the consumer then compiles each installed header on its own.
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${out}")
  endif()
endfunction()

# The installed headers must be the public ones of BUILD_DIR/public_headers.txt
# and what their includes reach, each include found among them.
function(check_headers include_dir)
  file(STRINGS ${BUILD_DIR}/public_headers.txt pending)
  set(reached)
  while(pending)
    list(POP_FRONT pending header)
    if(header IN_LIST reached)
      continue()
    endif()
    if(NOT EXISTS ${include_dir}/${header})
      message(FATAL_ERROR "${header} is public or included by a public header, but not installed")
    endif()
    list(APPEND reached ${header})
    file(STRINGS ${include_dir}/${header} includes REGEX "^#include \"[^\"]+\"")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" name "${line}")
      list(APPEND pending ${name})
    endforeach()
  endwhile()
  file(GLOB_RECURSE installed RELATIVE ${include_dir} ${include_dir}/*)
  list(REMOVE_ITEM installed ${reached})
  if(installed)
    message(FATAL_ERROR "installed, though no public header includes them: ${installed}")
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
          share/zsh/vendor-completions/_devpath share/zsh/vendor-completions/_efisim
          share/doc/fwtools/LICENSE share/doc/fwtools/CHANGELOG.md ${LIBDIR}/cmake/fwtools/fwtoolsConfig.cmake
          ${LIBDIR}/pkgconfig/fwtools-devpath.pc)
    if(NOT EXISTS ${prefix}/${file})
      message(FATAL_ERROR "cmake --install left out ${file}")
    endif()
  endforeach()
  check_headers(${prefix}/include/fwtools)
  file(GLOB_RECURSE folders LIST_DIRECTORIES true ${prefix}/*)
  foreach(folder ${folders})
    file(GLOB entries ${folder}/*)
    if(IS_DIRECTORY ${folder} AND NOT entries)
      message(FATAL_ERROR "cmake --install made the empty folder ${folder}")
    endif()
  endforeach()
  run(${configure} -DCMAKE_PREFIX_PATH=${prefix} -DFWTOOLS_CHECK_HEADERS=ON)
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
