// printf into a string of whatever length the values need: the sandbox's
// messages and its text outputs.
#pragma once

#include <string>
#include <string_view>

namespace sandbox {

// The text with each maximal subpart of what is not well-formed UTF-8
// replaced by one U+FFFD: how names and paths from outside (a scenario's
// path, an add-on tree's folder, a mesh's material) reach the timeline and
// standard error, as the JSON outputs write them too (record/run_json.h,
// jsonText).
std::string validUtf8(std::string_view text);

// The compiler checks the values against the pattern, in the style of the
// C library the build links (SANDBOX_PRINTF_STYLE, set by CMake: gnu_printf
// for mingw-w64's, whose own printf is Microsoft's).
std::string format(const char* pattern, ...) __attribute__((format(SANDBOX_PRINTF_STYLE, 1, 2)));

}  // namespace sandbox
