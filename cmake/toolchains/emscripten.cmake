# WebAssembly with Debian's emscripten. Its compiler runs Node.js parts that
# need Debian's own JavaScript packages (acorn), which a Node.js installed
# elsewhere does not find by itself; programs run under Node.js.
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
set(CMAKE_CXX_COMPILER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
set(CMAKE_CXX_LINKER_LAUNCHER env NODE_PATH=/usr/share/nodejs)
find_program(HULKFALL_NODE node REQUIRED)
# Node.js 20 fetches with no file paths: without fetch the loader reads files.
set(CMAKE_CROSSCOMPILING_EMULATOR ${HULKFALL_NODE} --no-experimental-fetch)
