#include "standin/crash_guard.h"

#include <cstdlib>
#include <cstring>

#include "platform/fault_handler.h"

// HULKFALL_GUARD_STEPS_ASIDE (1 or 0) is set by CMake: 1 under the
// sanitizers, and in WebAssembly, where a fault is a trap that ends the
// program with an error its embedder (Node.js, the page's worker) names.

namespace standin {
namespace {

const void* volatile g_owner = nullptr;
volatile CallDescriber g_describe = nullptr;
volatile FaultCleanup g_cleanup = nullptr;
bool g_installed = false;

void cleanUp() {
    const FaultCleanup cleanup = g_cleanup;
    if (cleanup) cleanup();
}

// Valgrind runs a program with its preloaded helpers.
bool underValgrind() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "vgpreload") != nullptr;
}

}  // namespace

namespace fault {

bool callUnderWay(CallContext* context) {
    const void* owner = g_owner;
    const CallDescriber describe = g_describe;
    return owner && describe && describe(owner, &context->module, &context->call, &context->vessel);
}

void reportAndCleanUp(const CallContext& context, const char* what) {
    const char* parts[] = {"stand-in host: the module ",
                           context.module ? context.module : "?",
                           " crashed in ",
                           context.call,
                           context.vessel ? " of " : "",
                           context.vessel ? context.vessel : "",
                           ": ",
                           what,
                           "\n"};
    for (const char* part : parts) platform::writeFaultText(part);
    cleanUp();
}

}  // namespace fault

bool crashGuardStepsAside() { return HULKFALL_GUARD_STEPS_ASIDE || underValgrind(); }

bool installCrashGuard(const void* owner, CallDescriber describe) {
    if (HULKFALL_GUARD_STEPS_ASIDE) return false;
    if (!g_installed && !crashGuardStepsAside()) g_installed = platform::installFaultHandler();
    g_describe = describe;
    g_owner = owner;
    return g_installed;
}

void releaseCrashGuard(const void* owner) {
    if (g_owner == owner) g_owner = nullptr;
}

bool crashGuardActive() { return g_installed; }

void setFaultCleanup(FaultCleanup cleanup) { g_cleanup = cleanup; }

}  // namespace standin
