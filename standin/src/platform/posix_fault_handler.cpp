#include <csignal>
#include <cstring>

#include <unistd.h>

#include "platform/fault_handler.h"
#include "standin/crash_guard.h"

namespace standin::platform {
namespace {

const int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

extern "C" void onFault(int signal) {
    fault::CallContext context;
    if (!fault::callUnderWay(&context)) {
        // Not ours: the platform's usual end, by the same signal.
        std::signal(signal, SIG_DFL);
        std::raise(signal);
        return;
    }
    const char* name = signal == SIGSEGV ? "SIGSEGV"
                       : signal == SIGBUS ? "SIGBUS"
                       : signal == SIGILL ? "SIGILL"
                                          : "SIGFPE";
    fault::reportAndCleanUp(context, name);
    ::_exit(kModuleFaultExitCode);
}

}  // namespace

bool installFaultHandler() {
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

void writeFaultText(const char* text) { (void)!::write(STDERR_FILENO, text, std::strlen(text)); }

}  // namespace standin::platform
