// printf into a string of whatever length the values need: the sandbox's
// messages and its text outputs.
#pragma once

#include <string>

namespace sandbox {

#if defined(__MINGW32__)
#define SANDBOX_PRINTF_FORMAT __attribute__((format(gnu_printf, 1, 2)))
#else
#define SANDBOX_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#endif
std::string format(const char* pattern, ...) SANDBOX_PRINTF_FORMAT;

}  // namespace sandbox
