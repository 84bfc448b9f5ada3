# The Microsoft-ABI half of a Windows build whose HULKFALL_MODULE_ABI is
# msvc: the modules, and the stand-in's bridge (standin/bridge/), built for
# the simulator's own C++ ABI by Debian's clang (--target=<arch>-pc-windows-msvc)
# and linked by lld-link, against the Microsoft-compatible C runtime headers,
# Windows headers and import libraries of Debian's libwine-dev. Microsoft's
# own runtime is not used: module/msvc_runtime/ holds the little the code
# needs of it. The rest of the build (the host library, the programs, the
# tests) stays with the mingw-w64 tool chain.
#
# add_msvc_library(<target> OUTPUT_NAME <file name> SOURCES <sources...>
#                  [OUTPUT_DIRECTORY <dir>] [INCLUDES <dirs...>] [DEFINITIONS <defs...>]
#                  [LIBRARIES <import libraries...>] [IMPLIB <file>] [ENTRY <symbol>])
#
# Builds a DLL named exactly <file name> and makes <target> an imported
# target for it, so that $<TARGET_FILE:<target>> and dependencies on it work
# as for any other. Without ENTRY the DLL has no entry point.
#
# MSVC_COMPILE_FLAGS (cache, internal): the compiler's flags, for the checks
# that compile the host interface for this ABI.
find_program(MSVC_CLANG clang++ REQUIRED)
find_program(MSVC_LINKER lld-link REQUIRED)
find_program(MSVC_DLLTOOL llvm-dlltool REQUIRED)
find_program(MSVC_READOBJ llvm-readobj REQUIRED)
if(CMAKE_SYSTEM_PROCESSOR STREQUAL "x86_64")
  set(msvc_target x86_64-pc-windows-msvc)
  set(msvc_machine x64)
  set(msvc_dlltool_machine i386:x86-64)
  set(wine_pe_libs /usr/lib/x86_64-linux-gnu/wine/x86_64-windows)
else()
  message(FATAL_ERROR "the Microsoft-ABI build is made for x86_64 only: libwine-dev brings no 32-bit import libraries here")
endif()
set(wine_include /usr/include/wine/wine)
foreach(required ${wine_include}/msvcrt/stdlib.h ${wine_include}/windows/windows.h
                 ${wine_pe_libs}/libmsvcrt.a ${wine_pe_libs}/libkernel32.a)
  if(NOT EXISTS ${required})
    message(FATAL_ERROR "${required} is missing: the Microsoft-ABI build needs Debian's libwine-dev")
  endif()
endforeach()
execute_process(COMMAND ${MSVC_CLANG} -print-resource-dir OUTPUT_VARIABLE clang_resources
  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)

# No C++ library comes with this target: the C runtime's headers, Windows's,
# and the few C++ headers of module/msvc_runtime/. Wine's winnt.h defines an
# intrinsic that clang already has built in; the renaming keeps the two apart.
set(MSVC_COMPILE_FLAGS
  --target=${msvc_target} -std=c++17 -O2 -fno-exceptions -fno-rtti -nostdinc
  -isystem ${clang_resources}/include
  -isystem ${HULKFALL_SOURCE_DIR}/module/msvc_runtime
  -isystem ${wine_include}/msvcrt
  -isystem ${wine_include}/windows
  -D_InterlockedCompareExchange128=wine_InterlockedCompareExchange128
  -Wall -Wextra
  CACHE INTERNAL "Flags of the Microsoft-ABI compiler")
if(HULKFALL_WARNINGS_AS_ERRORS)
  set(msvc_warning_flags -Werror)
endif()
set(MSVC_RUNTIME_LIBRARIES ${wine_pe_libs}/libmsvcrt.a ${wine_pe_libs}/libkernel32.a)

# An import library for a DLL target of the mingw half whose functions are
# plain C, made from the .def file its linker writes (-Wl,--output-def) and
# kept in the target's MSVC_IMPORT_LIBRARY property.
function(add_msvc_import_library target def_file output)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${MSVC_DLLTOOL} -m ${msvc_dlltool_machine} -D $<TARGET_FILE_NAME:${target}> -d ${def_file}
            -l ${output}
    BYPRODUCTS ${output}
    COMMENT "Import library of $<TARGET_FILE_NAME:${target}> for the Microsoft ABI"
    VERBATIM)
  set_target_properties(${target} PROPERTIES MSVC_IMPORT_LIBRARY ${output})
endfunction()

function(add_msvc_library target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "OUTPUT_NAME;OUTPUT_DIRECTORY;IMPLIB;ENTRY"
    "SOURCES;INCLUDES;DEFINITIONS;LIBRARIES")
  if(NOT ARG_OUTPUT_DIRECTORY)
    set(ARG_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  set(object_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}.msvc)
  set(flags ${MSVC_COMPILE_FLAGS} ${msvc_warning_flags})
  foreach(dir IN LISTS ARG_INCLUDES)
    list(APPEND flags -I${dir})
  endforeach()
  foreach(definition IN LISTS ARG_DEFINITIONS)
    list(APPEND flags -D${definition})
  endforeach()
  set(objects)
  foreach(source IN LISTS ARG_SOURCES)
    get_filename_component(source ${source} ABSOLUTE)
    get_filename_component(name ${source} NAME_WE)
    set(object ${object_dir}/${name}.obj)
    add_custom_command(OUTPUT ${object}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${object_dir}
      COMMAND ${MSVC_CLANG} ${flags} -MD -MF ${object}.d -c ${source} -o ${object}
      DEPENDS ${source}
      DEPFILE ${object}.d
      COMMENT "Compiling ${name}.cpp for the Microsoft ABI"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()
  set(output ${ARG_OUTPUT_DIRECTORY}/${ARG_OUTPUT_NAME})
  set(link_flags /nologo /dll /nodefaultlib /machine:${msvc_machine} /out:${output})
  if(ARG_ENTRY)
    list(APPEND link_flags /entry:${ARG_ENTRY})
  else()
    list(APPEND link_flags /noentry)
  endif()
  set(outputs ${output})
  if(ARG_IMPLIB)
    list(APPEND link_flags /implib:${ARG_IMPLIB})
    list(APPEND outputs ${ARG_IMPLIB})
  endif()
  add_custom_command(OUTPUT ${outputs}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIRECTORY}
    COMMAND ${MSVC_LINKER} ${link_flags} ${objects} ${ARG_LIBRARIES} ${MSVC_RUNTIME_LIBRARIES}
    DEPENDS ${objects} ${ARG_LIBRARIES}
    COMMENT "Linking ${ARG_OUTPUT_NAME} for the Microsoft ABI"
    VERBATIM)
  add_custom_target(${target}_msvc ALL DEPENDS ${outputs})
  add_library(${target} SHARED IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES IMPORTED_LOCATION ${output})
  if(ARG_IMPLIB)
    set_target_properties(${target} PROPERTIES IMPORTED_IMPLIB ${ARG_IMPLIB})
  endif()
  add_dependencies(${target} ${target}_msvc)
endfunction()
