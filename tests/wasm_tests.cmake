# The WebAssembly suite, under Node.js. The module's transcript checks, from
# the native suite's own files, each test in a program run of its own: the
# module is linked into the program, so a fresh module is a fresh run, as
# the native fixtures load a fresh module per test. Left out: what needs the
# module loaded twice in one program, or loaded at a moment the test picks.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
target_compile_options(gtest PRIVATE -w)
target_compile_options(gtest_main PRIVATE -w)
include(GoogleTest)

add_executable(hulkfall_tests
  test_class_caps.cpp
  test_exports.cpp
  test_kick_off.cpp
  test_life_cycle.cpp
  libc_probes.cpp
  platform/wasm_libc_originals.cpp)
target_include_directories(hulkfall_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(hulkfall_tests PRIVATE standin_internals Hulkfall GTest::gtest_main)
# The kick-off tests' load moment (test_kick_off.cpp), 999 999 ns into its
# millisecond as they hold it.
target_compile_definitions(hulkfall_tests PRIVATE
  HULKFALL_MODULE="/Modules/Hulkfall.wasm"
  PROBES_HELD_FROM_START_NS=5000000999999)
target_link_options(hulkfall_tests PRIVATE -sALLOW_MEMORY_GROWTH=1 -sENVIRONMENT=node
  -Wl,--wrap=srand -Wl,--wrap=rand)
gtest_discover_tests(hulkfall_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
  TEST_FILTER "-LifeCycleTest.ReloadingStartsTheSharedClockAtZero:SubMillisecondLoadTest.*")

# The program run whole under Node.js.
add_test(NAME wasm.program_runs
  COMMAND ${HULKFALL_NODE} --test ${CMAKE_CURRENT_SOURCE_DIR}/check_wasm_program.mjs)
set_tests_properties(wasm.program_runs PROPERTIES
  ENVIRONMENT "HULKFALL_WASM_SIM=$<TARGET_FILE:hulkfall-sim>")
