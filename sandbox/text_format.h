// printf into a string of whatever length the values need: the sandbox's
// messages and its text outputs.
#pragma once

#include <string>

namespace sandbox {

// The compiler checks the values against the pattern, in the style of the
// C library the build links (SANDBOX_PRINTF_STYLE, set by CMake: gnu_printf
// for mingw-w64's, whose own printf is Microsoft's).
std::string format(const char* pattern, ...) __attribute__((format(SANDBOX_PRINTF_STYLE, 1, 2)));

}  // namespace sandbox
