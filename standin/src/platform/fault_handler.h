// The crash guard's platform part (crash_guard.cpp holds the rest): how a
// fault reaches the process, and how a report is written where nothing may
// be allocated. CMake picks one file per platform: POSIX signals on Linux
// (posix_fault_handler.cpp), a vectored exception handler on Windows
// (windows_fault_handler.cpp), none in WebAssembly (wasm_fault_handler.cpp).
#pragma once

namespace standin::fault {

// The call under way, if any, as the guard's owner tells it.
struct CallContext {
    const char* module = nullptr;
    const char* call = nullptr;
    const char* vessel = nullptr;
};

// Both are fit for a signal handler. False when no module call is under way.
bool callUnderWay(CallContext* context);
// Names the fault on stderr, then runs the program's cleanup.
void reportAndCleanUp(const CallContext& context, const char* what);

}  // namespace standin::fault

namespace standin::platform {

// Installs the platform's handler for faults, once; false when it cannot.
bool installFaultHandler();
// Writes to stderr with the system's own call alone.
void writeFaultText(const char* text);

}  // namespace standin::platform
