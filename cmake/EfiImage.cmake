# Builds PE32+ EFI images with clang for the x86_64-unknown-windows target and
# lld-link, independently of the host compiler that builds everything else.
find_program(EFI_CLANG NAMES clang++-14 clang++ REQUIRED)
find_program(EFI_LLD_LINK NAMES lld-link-14 lld-link REQUIRED)

# No SSE: firmware may start drivers with it disabled. No red zone: interrupts
# in firmware run on the same stack. Built for size: -Os, and FORMAT_FOR_SIZE
# gives the format engine one interpreter that reads its character widths and
# mode at run time instead of one inlined copy per combination, which is what
# the host build keeps for speed.
set(EFI_CXX_FLAGS
  --target=x86_64-unknown-windows -std=c++20 -Os -DFORMAT_FOR_SIZE
  -ffreestanding -nostdlibinc -fno-exceptions -fno-rtti -fno-threadsafe-statics
  -mno-red-zone -fno-stack-protector -mgeneral-regs-only -fno-asynchronous-unwind-tables
  -Wall -Wextra -Werror -Wshadow -Wconversion -Wno-sign-conversion
  -I${PROJECT_SOURCE_DIR})

# efi_compile(<out variable> <name> <files...>) compiles each file for the
# image target and sets the variable to the objects.
function(efi_compile OUT NAME)
  set(objects)
  # Ninja creates the folders of custom command outputs; the Makefiles generators do not.
  file(MAKE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/efi/${NAME})
  foreach(source ${ARGN})
    file(RELATIVE_PATH relative ${PROJECT_SOURCE_DIR} ${source})
    string(REPLACE "/" "_" object_name ${relative})
    set(object ${CMAKE_CURRENT_BINARY_DIR}/efi/${NAME}/${object_name}.obj)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${EFI_CLANG} ${EFI_CXX_FLAGS} ${EFI_INCLUDE_FLAGS} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "EFI compile ${relative}"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(${OUT} ${objects} PARENT_SCOPE)
endfunction()

# add_efi_objects(<name> SOURCES <files...>): a target <name>_efi_objects,
# built by default, that compiles the files for the image target.
function(add_efi_objects NAME)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  efi_compile(objects ${NAME} ${ARG_SOURCES})
  add_custom_target(${NAME}_efi_objects ALL DEPENDS ${objects})
endfunction()

# add_efi_image(<name> ENTRY <symbol> SUBSYSTEM <lld subsystem> SOURCES <files...>)
# produces ${CMAKE_BINARY_DIR}/<name>.efi and a target <name>_efi built by default.
# /opt:noref keeps every table of the library in the image, referenced or not.
function(add_efi_image NAME)
  cmake_parse_arguments(ARG "" "ENTRY;SUBSYSTEM" "SOURCES;INCLUDES" ${ARGN})
  set(EFI_INCLUDE_FLAGS)
  foreach(dir ${ARG_INCLUDES})
    list(APPEND EFI_INCLUDE_FLAGS -I${dir})
  endforeach()
  efi_compile(objects ${NAME} ${ARG_SOURCES})
  set(image ${CMAKE_CURRENT_BINARY_DIR}/${NAME}.efi)
  add_custom_command(
    OUTPUT ${image}
    COMMAND ${EFI_LLD_LINK} /nologo /subsystem:${ARG_SUBSYSTEM} /entry:${ARG_ENTRY} /nodefaultlib
            /dll /opt:noref /debug:none /out:${image} ${objects}
    DEPENDS ${objects}
    COMMENT "EFI link ${NAME}.efi"
    VERBATIM)
  add_custom_target(${NAME}_efi ALL DEPENDS ${image})
  set_property(TARGET ${NAME}_efi PROPERTY EFI_IMAGE_PATH ${image})
  set_property(TARGET ${NAME}_efi PROPERTY EFI_IMAGE_OBJECTS ${objects})
endfunction()
