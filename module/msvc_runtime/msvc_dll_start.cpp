// The start-up of a module built for Microsoft's ABI without Microsoft's
// runtime: the DLL's entry point, which the loader calls. At attach it runs
// the module's static initialisers before the module's own DllMain sees the
// notification, as Microsoft's start-up does; every other notification goes
// to DllMain alone (the module registers no exit-time destructors).
#include "platform.h"

// The compiler places a pointer to each dynamic initialiser of the module
// (a static object's constructor, a global read from a function) in section
// .CRT$XCU; the linker orders the .CRT$XC* pieces by name, so these two mark
// where the table begins and ends.
using Initializer = void (*)();
#pragma section(".CRT$XCA", read)
#pragma section(".CRT$XCZ", read)
extern "C" {
__declspec(allocate(".CRT$XCA")) __attribute__((used)) const Initializer hulkfallInitializersBegin = nullptr;
__declspec(allocate(".CRT$XCZ")) __attribute__((used)) const Initializer hulkfallInitializersEnd = nullptr;
}

extern "C" BOOL WINAPI HulkfallDllStart(HINSTANCE instance, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        for (const Initializer* next = &hulkfallInitializersBegin + 1; next < &hulkfallInitializersEnd; ++next)
            if (*next) (*next)();
    }
    return DllMain(instance, reason, reserved);
}
