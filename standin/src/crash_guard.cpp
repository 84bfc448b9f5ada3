#include "standin/crash_guard.h"

#include <cstdlib>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>
#else
#include <csignal>
#include <unistd.h>
#endif

// Where the guard steps aside: under the sanitizers, and in WebAssembly,
// where a fault is a trap that ends the program with an error its embedder
// (Node.js, the page's worker) names.
#if defined(__SANITIZE_ADDRESS__) || defined(__EMSCRIPTEN__)
#define HULKFALL_GUARD_STEPS_ASIDE 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define HULKFALL_GUARD_STEPS_ASIDE 1
#endif
#endif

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

// The call under way, if any, as its owner tells it.
struct CallContext {
    const char* module = nullptr;
    const char* call = nullptr;
    const char* vessel = nullptr;
};
bool callUnderWay(CallContext* context) {
    const void* owner = g_owner;
    const CallDescriber describe = g_describe;
    return owner && describe && describe(owner, &context->module, &context->call, &context->vessel);
}

// Valgrind runs a program with its preloaded helpers.
[[maybe_unused]] bool underValgrind() {
    const char* preload = std::getenv("LD_PRELOAD");
    return preload && std::strstr(preload, "vgpreload") != nullptr;
}

// Writes the report with nothing but the system's write call.
void report(const CallContext& context, const char* what) {
    const char* parts[] = {"stand-in host: the module ",
                           context.module ? context.module : "?",
                           " crashed in ",
                           context.call,
                           context.vessel ? " of " : "",
                           context.vessel ? context.vessel : "",
                           ": ",
                           what,
                           "\n"};
    for (const char* part : parts) {
#if defined(_WIN32)
        DWORD written = 0;
        WriteFile(GetStdHandle(STD_ERROR_HANDLE), part, static_cast<DWORD>(std::strlen(part)),
                  &written, nullptr);
#else
        if (::write(STDERR_FILENO, part, std::strlen(part)) < 0) break;
#endif
    }
}

#if defined(_WIN32)
const char* exceptionName(DWORD code) {
    switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "access violation";
    case EXCEPTION_IN_PAGE_ERROR: return "in-page error";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "integer division by zero";
    case EXCEPTION_STACK_OVERFLOW: return "stack overflow";
    default: return nullptr;
    }
}

LONG CALLBACK onException(EXCEPTION_POINTERS* exception) {
    const char* name = exceptionName(exception->ExceptionRecord->ExceptionCode);
    CallContext context;
    if (!name || !callUnderWay(&context)) return EXCEPTION_CONTINUE_SEARCH;
    report(context, name);
    cleanUp();
    // Ends the process at once: no detach notification reaches the module
    // that faulted.
    TerminateProcess(GetCurrentProcess(), kModuleFaultExitCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

[[maybe_unused]] bool install() {
    return AddVectoredExceptionHandler(1, onException) != nullptr;
}
#else
const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

extern "C" void onFault(int signal) {
    CallContext context;
    if (!callUnderWay(&context)) {
        // Not ours: the platform's usual end, by the same signal.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    const char* name = signal == SIGSEGV ? "SIGSEGV"
                       : signal == SIGBUS ? "SIGBUS"
                       : signal == SIGILL ? "SIGILL"
                                          : "SIGFPE";
    report(context, name);
    cleanUp();
    ::_exit(kModuleFaultExitCode);
}

[[maybe_unused]] bool install() {
    // A stack of its own, so that a module that overflows its stack is named too.
    static char alternateStack[64 * 1024];
    stack_t stack{};
    stack.ss_sp = alternateStack;
    stack.ss_size = sizeof alternateStack;
    if (sigaltstack(&stack, nullptr) != 0) return false;
    struct sigaction action {};
    action.sa_handler = onFault;
    action.sa_flags = SA_ONSTACK | SA_NODEFER;
    sigemptyset(&action.sa_mask);
    for (int signal : kSignals)
        if (sigaction(signal, &action, nullptr) != 0) return false;
    return true;
}
#endif

}  // namespace

bool crashGuardStepsAside() {
#if defined(HULKFALL_GUARD_STEPS_ASIDE)
    return true;
#else
    return underValgrind();
#endif
}

bool installCrashGuard(const void* owner, CallDescriber describe) {
#if defined(HULKFALL_GUARD_STEPS_ASIDE)
    (void)owner;
    (void)describe;
    return false;
#else
    if (!g_installed && !crashGuardStepsAside()) g_installed = install();
    g_describe = describe;
    g_owner = owner;
    return g_installed;
#endif
}

void releaseCrashGuard(const void* owner) {
    if (g_owner == owner) g_owner = nullptr;
}

bool crashGuardActive() { return g_installed; }

void setFaultCleanup(FaultCleanup cleanup) { g_cleanup = cleanup; }

}  // namespace standin
