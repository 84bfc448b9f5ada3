// The module's entry routine, which the platform's loader notifies: it
// registers the module with the host and calls the exit function the module
// may export when it is unloaded.
#include "orbiter_api.h"
#include "platform.h"

namespace {

// Module-wide state: zero at load, never reset while the module is loaded.
using ExitFunction = void (*)(HINSTANCE);
ExitFunction g_exitFunc = nullptr;  // looked up at attach, called at detach

ExitFunction findExitFunction(HINSTANCE instance, const char* name) {
    // A detour through the generic function-pointer type keeps the cast
    // from FARPROC explicit on every platform.
    return reinterpret_cast<ExitFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(instance, name)));
}

}  // namespace

// Called by the loader: at process attach after the runtime's own start-up,
// at detach before its shutdown, and for every thread start and end.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID /*reserved*/) {
    switch (reason) {
    case DLL_PROCESS_ATTACH:
        InitLib(instance);
        g_exitFunc = findExitFunction(instance, "ExitModule");
        if (!g_exitFunc) g_exitFunc = findExitFunction(instance, "opcDLLExit");
        break;
    case DLL_PROCESS_DETACH:
        if (g_exitFunc) g_exitFunc(instance);
        break;
    default:  // thread notifications: nothing to do
        break;
    }
    return 1;
}
