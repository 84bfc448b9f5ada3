# add_vessel_module(<target> OUTPUT_NAME <file name> SOURCES <sources...> EXPORTS <names...>
#                   [DEFINITIONS <defs...>] [LIBRARIES <libraries...>] [OUTPUT_DIRECTORY <dir>]
#                   [NO_ENTRY])
#
# Builds a vessel module from exactly the given sources and the platform's
# loader layer: a loadable file named exactly <file name> with the platform's
# suffix, exporting exactly the named symbols, linked against the host (and
# the given libraries of the build). NO_ENTRY: the sources hold no entry
# routine.
#
# With HULKFALL_MODULE_ABI msvc (a Windows build), the module is built for
# the simulator's own C++ ABI and imports the host from the stand-in
# Orbiter.exe (cmake/MsvcModule.cmake); its exports are those its sources
# mark MODULE_EXPORT, which the build's checks compare with EXPORTS.
#
# VESSEL_MODULE_EXPORTS: the four functions every vessel module exports, as
# host/module_exports.h lists them.
set(HULKFALL_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR}/..)
file(READ ${HULKFALL_SOURCE_DIR}/host/module_exports.h export_text)
string(REGEX MATCHALL "X\\([A-Za-z]+\\)" export_entries "${export_text}")
set(VESSEL_MODULE_EXPORTS)
foreach(entry IN LISTS export_entries)
  string(REGEX REPLACE "X\\(([A-Za-z]+)\\)" "\\1" name "${entry}")
  list(APPEND VESSEL_MODULE_EXPORTS ${name})
endforeach()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${HULKFALL_SOURCE_DIR}/host/module_exports.h)

if(HULKFALL_MODULE_ABI STREQUAL "msvc")
  include(${CMAKE_CURRENT_LIST_DIR}/MsvcModule.cmake)
endif()

function(add_vessel_module target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "NO_ENTRY" "OUTPUT_NAME;OUTPUT_DIRECTORY"
    "EXPORTS;SOURCES;DEFINITIONS;LIBRARIES")
  set(root ${HULKFALL_SOURCE_DIR})
  if(HULKFALL_MODULE_ABI STREQUAL "msvc")
    set(runtime ${root}/module/msvc_runtime/msvc_runtime.cpp)
    set(entry)
    if(NOT ARG_NO_ENTRY)
      list(APPEND runtime ${root}/module/msvc_runtime/msvc_dll_start.cpp)
      set(entry ENTRY HulkfallDllStart)
    endif()
    # A library of the mingw half brings its import library for this ABI,
    # its include folders and its definitions for users.
    set(libraries ${ORBITER_BRIDGE_IMPLIB})
    set(includes ${root}/host ${root}/vessel)
    set(definitions ${ARG_DEFINITIONS})
    foreach(library IN LISTS ARG_LIBRARIES)
      get_target_property(implib ${library} MSVC_IMPORT_LIBRARY)
      get_target_property(library_includes ${library} INTERFACE_INCLUDE_DIRECTORIES)
      get_target_property(library_definitions ${library} INTERFACE_COMPILE_DEFINITIONS)
      list(APPEND libraries ${implib})
      if(library_includes)
        list(APPEND includes ${library_includes})
      endif()
      if(library_definitions)
        list(APPEND definitions ${library_definitions})
      endif()
    endforeach()
    add_msvc_library(${target} OUTPUT_NAME ${ARG_OUTPUT_NAME}.dll OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY}
      SOURCES ${ARG_SOURCES} ${runtime}
      INCLUDES ${includes}
      DEFINITIONS ${definitions}
      LIBRARIES ${libraries}
      ${entry})
    add_dependencies(${target}_msvc orbiter_bridge_msvc)
    foreach(library IN LISTS ARG_LIBRARIES)
      add_dependencies(${target}_msvc ${library})
    endforeach()
    return()
  endif()
  if(EMSCRIPTEN)
    # WebAssembly loads no module files: the module is an archive that a
    # program links in whole, with the loader layer that answers for it by
    # its file name. Its exports are the loader layer's table.
    add_library(${target} STATIC ${ARG_SOURCES} ${root}/module/wasm_loader.cpp)
    target_include_directories(${target} PRIVATE ${root}/host ${root}/vessel)
    target_link_libraries(${target} PRIVATE standin_host)
    target_compile_definitions(${target} PRIVATE HULKFALL_MODULE_FILE="${ARG_OUTPUT_NAME}")
    # As in the Windows DLL: the module throws nothing.
    target_compile_options(${target} PRIVATE -fno-exceptions)
    target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
    target_link_libraries(${target} PRIVATE ${ARG_LIBRARIES})
    return()
  endif()
  add_library(${target} MODULE ${ARG_SOURCES})
  target_include_directories(${target} PRIVATE ${root}/host ${root}/vessel)
  target_link_libraries(${target} PRIVATE standin_host ${ARG_LIBRARIES})
  target_compile_definitions(${target} PRIVATE ${ARG_DEFINITIONS})
  if(ARG_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES
      LIBRARY_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY}
      RUNTIME_OUTPUT_DIRECTORY ${ARG_OUTPUT_DIRECTORY})
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    OUTPUT_NAME ${ARG_OUTPUT_NAME}
    CXX_VISIBILITY_PRESET hidden
    VISIBILITY_INLINES_HIDDEN ON)

  list(JOIN ARG_EXPORTS ";\n    " export_lines)
  if(WIN32)
    set(def_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.def)
    list(JOIN ARG_EXPORTS "\n  " def_lines)
    file(CONFIGURE OUTPUT ${def_file} CONTENT "EXPORTS\n  ${def_lines}\n")
    target_sources(${target} PRIVATE ${def_file} ${root}/module/windows_allocation.cpp)
    target_compile_options(${target} PRIVATE -fno-exceptions)
  else()
    # The loader layer goes last, so that its attach notification follows
    # every other static initialiser of the module.
    target_sources(${target} PRIVATE ${root}/module/posix_loader.cpp)
    target_link_libraries(${target} PRIVATE ${CMAKE_DL_LIBS})
    set(map_file ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
    file(CONFIGURE OUTPUT ${map_file}
      CONTENT "{\n  global:\n    ${export_lines};\n  local: *;\n};\n")
    # Unique symbols would pin the module in memory past dlclose, and its
    # module-wide values with it.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -fno-gnu-unique)
    endif()
    target_link_options(${target} PRIVATE -Wl,--version-script=${map_file})
    # clang leaves the sanitizer runtime to the program, so a sanitized
    # module has undefined references by design.
    if(NOT (HULKFALL_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "Clang"))
      target_link_options(${target} PRIVATE -Wl,--no-undefined)
    endif()
    set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map_file})
  endif()
endfunction()
