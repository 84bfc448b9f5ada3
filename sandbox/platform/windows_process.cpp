// The process on Windows.
#include "platform/platform.h"

#include <windows.h>

namespace sandbox::platform {

// The program sits in <root>/bin, in the build tree as in an installed one.
std::filesystem::path defaultAddonRoot() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::string(path, length)).parent_path().parent_path();
}

const char* moduleSuffix() { return ".dll"; }

void prepareProcess() {}

}  // namespace sandbox::platform
