/*
 * Installs a vectored exception handler, first in line, for a few hardware faults. When one is
 * raised while a module call is under way, the crash guard reports it and the process ends with
 * kModuleFaultExitCode. Other exceptions go on to later handlers. Fault text is written straight
 * to the standard error handle.
 */
#include <cstring>

#include <windows.h>

#include "platform/fault_handler.h"
#include "standin/crash_guard.h"

namespace standin::platform {
namespace {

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
    fault::CallContext context;
    // An exception not in the table is left to the next handler. So is one raised while no module
    // call is under way.
    if (!name || !fault::callUnderWay(&context)) return EXCEPTION_CONTINUE_SEARCH;
    fault::reportAndCleanUp(context, name);
    // Ends the process at once: no detach notification reaches the module
    // that faulted.
    TerminateProcess(GetCurrentProcess(), kModuleFaultExitCode);
    return EXCEPTION_CONTINUE_SEARCH;
}

}  // namespace

// The first argument, 1, puts this handler ahead of any already registered.
bool installFaultHandler() { return AddVectoredExceptionHandler(1, onException) != nullptr; }

void writeFaultText(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, static_cast<DWORD>(std::strlen(text)), &written,
              nullptr);
}

}  // namespace standin::platform
