// Connecting the bridge that lets the host load modules built in another
// C++ ABI (standin/bridge.h), per platform (CMake picks the file): on
// Windows the bridge is the stand-in Orbiter.exe beside the program
// (windows_bridge_connection.cpp); elsewhere every module speaks the host
// library's own ABI and there is nothing to connect (no_bridge_connection.cpp).
#pragma once

#include "standin/bridge.h"

namespace standin::platform {

// Once per process, before the first module is loaded: a module that
// imports from the bridge then finds it loaded and connected.
void connectBridge(const StandinHostFunctions& host);

}  // namespace standin::platform
