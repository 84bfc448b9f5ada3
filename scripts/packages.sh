# The Debian packages that building and testing Hulkfall need.
# emscripten builds the page's WebAssembly program (and the wasm suite).
BUILD_PACKAGES=(cmake ninja-build g++ binutils libcli11-dev nlohmann-json3-dev libtomlplusplus-dev zlib1g-dev
  emscripten)
TEST_PACKAGES=(libgtest-dev libgmock-dev googletest libbenchmark-dev util-linux valgrind clang libclang-rt-14-dev chromium)
# The Windows flavour: cross compilers for both widths, zlib for them, and
# Wine to run the 64-bit one; for modules in the simulator's Microsoft ABI,
# clang with lld-link and the LLVM tools, and Wine's Microsoft-compatible C
# runtime headers and import libraries.
WINDOWS_PACKAGES=(g++-mingw-w64-x86-64 g++-mingw-w64-i686 libz-mingw-w64-dev wine64 clang lld llvm libwine-dev)
