# hulkfall-sim in WebAssembly: the module and the host linked into the
# program, the add-on tree in its own file system at /. It runs under
# Node.js as on the command line, and in the replay page's worker, which
# hands it the program's bytes (wasmBinary) and takes its output lines.
target_link_libraries(hulkfall-sim PRIVATE Hulkfall)
set(addon_files)
foreach(folder Config Meshes Scenarios)
  list(APPEND addon_files "SHELL:--embed-file ${PROJECT_SOURCE_DIR}/addon/${folder}@/${folder}")
endforeach()
target_link_options(hulkfall-sim PRIVATE
  ${addon_files}
  -sENVIRONMENT=node,worker
  -sALLOW_MEMORY_GROWTH=1
  -sEXIT_RUNTIME=1
  # Node.js 20's fetch takes no file path: the tests run it without fetch
  # (cmake/toolchains/emscripten.cmake), the page hands the bytes over.
  -sEXPORTED_RUNTIME_METHODS=callMain
  --pre-js ${CMAKE_CURRENT_SOURCE_DIR}/web_streams.js)
file(GLOB_RECURSE addon_inputs ${PROJECT_SOURCE_DIR}/addon/*)
set_property(TARGET hulkfall-sim APPEND PROPERTY LINK_DEPENDS ${addon_inputs}
  ${CMAKE_CURRENT_SOURCE_DIR}/web_streams.js)
