# Install rules, the CMake package config and the Debian packages.
# Components: runtime (the programs, their man pages and bash completion,
# driver.efi, LICENSE, CHANGELOG and the JSON reference), development (headers, libraries,
# the package config) and python (the module fwtools and its stubs, whose
# rules are in python/CMakeLists.txt).
if(NOT FWT_INSTALL)
  return()
endif()
include(CMakePackageConfigHelpers)

foreach(folder uefi driver support format devicepath host/sim host/pe)
  get_filename_component(parent ${folder} DIRECTORY)
  install(DIRECTORY ${PROJECT_SOURCE_DIR}/${folder} DESTINATION ${FWT_INSTALL_INCLUDEDIR}/${parent}
          COMPONENT development FILES_MATCHING PATTERN "*.h")
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/host/devpath/devpath.h ${PROJECT_SOURCE_DIR}/host/devpath/boot_variables.h DESTINATION ${FWT_INSTALL_INCLUDEDIR}
        COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/host/devpath/keywords.h DESTINATION ${FWT_INSTALL_INCLUDEDIR} COMPONENT development)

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
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME fwtools-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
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
  "Static libraries, headers and CMake package config (find_package(fwtools)) of fwtools.")
include(CPack)
