# Installs BUILD_DIR into WORK_DIR/prefix, compiles SOURCE with the flags
# "pkg-config --cflags --libs fwtools-devpath" gives for that prefix and runs it.
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DSOURCE=... -DCXX_COMPILER=... -DPKG_CONFIG=... -DLIBDIR=...
#         -P pkg_config_test.cmake
cmake_minimum_required(VERSION 3.25)

function(run out)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE text ERROR_VARIABLE error
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "failed (${status}): ${ARGN}\n${text}\n${error}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
set(prefix ${WORK_DIR}/prefix)
run(ignored ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix} --component development)
set(ENV{PKG_CONFIG_PATH} ${prefix}/${LIBDIR}/pkgconfig)
set(ENV{PKG_CONFIG_LIBDIR} ${prefix}/${LIBDIR}/pkgconfig)
run(flags ${PKG_CONFIG} --cflags --libs fwtools-devpath)
separate_arguments(flags UNIX_COMMAND "${flags}")
run(ignored ${CXX_COMPILER} -std=c++20 ${SOURCE} ${flags} -o ${WORK_DIR}/convert)
run(out ${WORK_DIR}/convert "Pci(0x1C,0x0)/Pci(0x0,0x0)")
if(NOT out STREQUAL "01010600001C0101060000007FFF0400\nPci(0x1C,0x0)/Pci(0x0,0x0)")
  message(FATAL_ERROR "convert built with pkg-config's flags gave:\n${out}")
endif()
message(STATUS "pkg-config: ${flags}")
