// What the exit functions of the test modules were called with. A library
// of the tests' own keeps it: it outlives the modules that call it, and the
// test program reads it.
#pragma once

#include <cstddef>

#include "platform.h"

// EXIT_CALLS_API, how the functions are exported and imported, comes from
// the build (tests/CMakeLists.txt).

struct ExitCall {
    char function[16];  // "ExitModule" or "opcDLLExit", copied: the module is gone when it is read
    HINSTANCE instance;
};

// Plain C, so that modules built in either C++ ABI call the same functions.
// Calls beyond the room kept are counted but not kept.
extern "C" {
EXIT_CALLS_API void recordExitCall(const char* function, HINSTANCE instance);
EXIT_CALLS_API std::size_t exitCallCount();
EXIT_CALLS_API ExitCall exitCall(std::size_t index);
EXIT_CALLS_API void clearExitCalls();
}
