// The simulator's modules import its functions and VESSEL members from
// Orbiter.exe, under Microsoft's C++ names. The stand-in Orbiter.exe is a
// bridge built by a Microsoft-ABI compiler and placed beside the program:
// loaded here by its full path, the loader finds it by that name when a
// module imports from it. Without it, only modules built like the host
// library load.
#include <string>

#include "platform/bridge_connection.h"

namespace standin::platform {

void connectBridge(const StandinHostFunctions& host) {
    static bool tried = false;
    if (tried) return;
    tried = true;
    wchar_t program[32768];
    const DWORD length = GetModuleFileNameW(nullptr, program, sizeof program / sizeof program[0]);
    if (length == 0 || length >= sizeof program / sizeof program[0]) return;
    std::wstring path(program, length);
    path.erase(path.find_last_of(L"\\/") + 1);
    path += L"Orbiter.exe";
    HMODULE bridge = LoadLibraryW(path.c_str());  // kept for the life of the process
    if (!bridge) return;
    const auto connect = reinterpret_cast<StandinConnectBridgeFunction>(
        reinterpret_cast<void (*)()>(GetProcAddress(bridge, STANDIN_CONNECT_BRIDGE)));
    if (connect) connect(&host);
}

}  // namespace standin::platform
