/*
 * Records exit calls in a fixed table of 16 static entries; clearExitCalls only resets the count,
 * so later records overwrite the old entries.
 */
#include "exit_calls.h"

#include <cstdio>

namespace {
// Fixed room: nothing allocated in one module is freed in another.
constexpr std::size_t kRoom = 16;
ExitCall g_calls[kRoom];
std::size_t g_count = 0;
}  // namespace

void recordExitCall(const char* function, HINSTANCE instance) {
    if (g_count < kRoom) {
        std::snprintf(g_calls[g_count].function, sizeof g_calls[g_count].function, "%s", function);
        g_calls[g_count].instance = instance;
    }
    ++g_count;
}

std::size_t exitCallCount() { return g_count; }

ExitCall exitCall(std::size_t index) {
    // An index at or past 16 gets an empty entry even when the count covers it, for example index
    // 18 after 20 calls.
    return index < g_count && index < kRoom ? g_calls[index] : ExitCall{"", nullptr};
}

void clearExitCalls() { g_count = 0; }
