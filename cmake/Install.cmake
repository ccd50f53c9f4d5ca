# Install rules, the CMake package config and the Debian packages.
# Components: runtime (the programs, their man pages and completions,
# driver.efi, LICENSE and CHANGELOG), development (headers, libraries,
# the package config, the pkg-config files) and python (the module fwtools
# and its stubs, whose rules are in python/CMakeLists.txt).
if(NOT FWT_INSTALL)
  return()
endif()
include(CMakePackageConfigHelpers)

# The public headers of each library. Installed with them is every header
# they include, followed through their own includes: nothing else, so that no
# header of the libraries' insides and no empty folder is installed. Headers
# are found where the libraries' sources include them from, the project root
# and host/devpath (whose "devpath.h" installs beside the others' folders).
set(FWT_PUBLIC_HEADERS
  host/devpath/devpath.h host/devpath/boot_variables.h
  uefi/base.h uefi/services.h uefi/protocols.h driver/driver.h driver/platform_protocols.h
  support/memory.h support/scan.h support/text_parse.h format/engine.h
  devicepath/node.h devicepath/tables.h devicepath/path.h
  host/sim/firmware.h host/sim/platform.h host/sim/names.h host/pe/pe_loader.h)
file(GLOB FWT_LAYOUT_HEADERS RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/devicepath/layout/*.h)
list(APPEND FWT_PUBLIC_HEADERS ${FWT_LAYOUT_HEADERS})

# The file that '#include "NAME"' in a header means.
function(fwt_find_header name out_source)
  foreach(root ${PROJECT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/host/devpath)
    if(EXISTS ${root}/${name})
      set(${out_source} ${root}/${name} PARENT_SCOPE)
      return()
    endif()
  endforeach()
  message(FATAL_ERROR "no header ${name} for the install rules")
endfunction()

set(FWT_INSTALLED_HEADERS)
set(pending)
foreach(header ${FWT_PUBLIC_HEADERS})
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${header})
    message(FATAL_ERROR "public header ${header} does not exist")
  endif()
  list(APPEND pending ${PROJECT_SOURCE_DIR}/${header})
endforeach()
while(pending)
  list(POP_FRONT pending source)
  cmake_path(RELATIVE_PATH source BASE_DIRECTORY ${PROJECT_SOURCE_DIR} OUTPUT_VARIABLE installed)
  string(REGEX REPLACE "^host/devpath/" "" installed ${installed})
  if(installed IN_LIST FWT_INSTALLED_HEADERS)
    continue()
  endif()
  list(APPEND FWT_INSTALLED_HEADERS ${installed})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  cmake_path(GET installed PARENT_PATH folder)
  install(FILES ${source} DESTINATION ${FWT_INSTALL_INCLUDEDIR}/${folder} COMPONENT development)
  file(STRINGS ${source} includes REGEX "^#include \"[^\"]+\"")
  foreach(line ${includes})
    string(REGEX REPLACE "^#include \"([^\"]+)\".*" "\\1" name "${line}")
    fwt_find_header(${name} included_source)
    list(APPEND pending ${included_source})
  endforeach()
endwhile()
# The package test follows the includes of the installed public headers and
# compares what it reaches with what an install holds.
list(TRANSFORM FWT_PUBLIC_HEADERS REPLACE "^host/devpath/" "")
string(JOIN "\n" FWT_PUBLIC_HEADER_LINES ${FWT_PUBLIC_HEADERS})
file(CONFIGURE OUTPUT ${PROJECT_BINARY_DIR}/public_headers.txt CONTENT "${FWT_PUBLIC_HEADER_LINES}\n")

install(TARGETS fwtools_firmware_core fwtools_devpath fwtools_simulator fwtools_pe_loader
        EXPORT fwtoolsTargets
        ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(EXPORT fwtoolsTargets NAMESPACE fwtools:: DESTINATION ${FWT_INSTALL_CMAKEDIR} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/fwtoolsConfig.cmake.in
  ${PROJECT_BINARY_DIR}/fwtoolsConfig.cmake INSTALL_DESTINATION ${FWT_INSTALL_CMAKEDIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/fwtoolsConfigVersion.cmake
  COMPATIBILITY SameMinorVersion)
install(FILES ${PROJECT_BINARY_DIR}/fwtoolsConfig.cmake ${PROJECT_BINARY_DIR}/fwtoolsConfigVersion.cmake
        DESTINATION ${FWT_INSTALL_CMAKEDIR} COMPONENT development)

# pkg-config files for builds without CMake, one per library, named
# fwtools-<name> ("-" for "_"). The libraries are static, so each requires the
# core it links. The prefix is found from the file's own place, so that a
# staged install or another prefix works as well as /usr.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR} OR IS_ABSOLUTE ${CMAKE_INSTALL_INCLUDEDIR})
  message(FATAL_ERROR "the pkg-config files need CMAKE_INSTALL_LIBDIR and CMAKE_INSTALL_INCLUDEDIR relative to the prefix")
endif()
string(REGEX REPLACE "[^/]+" ".." FWT_PC_PREFIX ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
set(FWT_PC_DESCRIPTION_firmware_core "The fwtools device-path parsers and printers, their tables, the format engine and the text scanners, built for the host")
set(FWT_PC_DESCRIPTION_devpath "Whole UEFI device paths and boot entries between text and bytes (header devpath.h, C++20)")
set(FWT_PC_DESCRIPTION_simulator "The fwtools simulated UEFI firmware")
set(FWT_PC_DESCRIPTION_pe_loader "The fwtools PE32+ image loader for the simulated firmware")
foreach(FWT_PC_LIBRARY firmware_core devpath simulator pe_loader)
  string(REPLACE "_" "-" FWT_PC_NAME fwtools-${FWT_PC_LIBRARY})
  set(FWT_PC_DESCRIPTION ${FWT_PC_DESCRIPTION_${FWT_PC_LIBRARY}})
  set(FWT_PC_REQUIRES "Requires: fwtools-firmware-core")
  if(FWT_PC_LIBRARY STREQUAL "firmware_core")
    set(FWT_PC_REQUIRES)
  endif()
  configure_file(${PROJECT_SOURCE_DIR}/cmake/fwtools.pc.in ${PROJECT_BINARY_DIR}/pkgconfig/${FWT_PC_NAME}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/pkgconfig/${FWT_PC_NAME}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
          COMPONENT development)
endforeach()

foreach(image_target driver_efi devpath-protocols_efi devpath_efi)
  if(TARGET ${image_target})
    get_property(image TARGET ${image_target} PROPERTY EFI_IMAGE_PATH)
    install(FILES ${image} DESTINATION ${CMAKE_INSTALL_DATADIR}/fwtools COMPONENT runtime)
  endif()
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/CHANGELOG.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR} COMPONENT runtime)

# cpack -G DEB in the build folder makes fwtools_<version>_<arch>.deb,
# fwtools-dev_<version>_<arch>.deb and, with the module,
# python3-fwtools_<version>_<arch>.deb.
set(CPACK_PACKAGE_NAME fwtools)
set(CPACK_PACKAGE_VENDOR "fwtools developers")
set(CPACK_PACKAGE_CONTACT "fwtools developers <fwtools@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_GENERATOR DEB)
set(CPACK_STRIP_FILES ON)
set(CPACK_COMPONENTS_ALL runtime development)
if(TARGET fwtools_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_NAME fwtools)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_RUNTIME_PACKAGE_SHLIBDEPS ON)
# The completions load through bash-completion; zsh reads its vendor folder itself.
set(CPACK_DEBIAN_RUNTIME_PACKAGE_RECOMMENDS bash-completion)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME fwtools-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
# The libraries are static, so there is no shared-library package to pin:
# what a program linking them needs is the C++ standard library they were
# compiled against.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libstdc++-dev")
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-fwtools)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS ON)
# The module is built for one CPython minor version.
if(TARGET fwtools_python)
  math(EXPR FWT_PYTHON_NEXT_MINOR "${Python_VERSION_MINOR} + 1")
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3 (>= ${Python_VERSION_MAJOR}.${Python_VERSION_MINOR}~), python3 (<< ${Python_VERSION_MAJOR}.${FWT_PYTHON_NEXT_MINOR})")
endif()
set(CPACK_COMPONENT_PYTHON_DESCRIPTION
  "import fwtools: UEFI device paths between text and bytes, their nodes, boot entries and efivarfs listings,\nthrough the fwtools device-path library.")
set(CPACK_COMPONENT_RUNTIME_DESCRIPTION
  "devpath converts UEFI device paths between text and binary and decodes boot entries;\nefisim runs a boot-service driver image in a simulated firmware; driver.efi is the driver image;\ndevpath-protocols.efi installs the device-path text protocols in a firmware and devpath.efi prints\na firmware's device paths and boot entries.")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION
  "Static libraries, headers, CMake package config (find_package(fwtools)) and pkg-config files\n(fwtools-devpath and the others) of fwtools.")
include(CPack)
