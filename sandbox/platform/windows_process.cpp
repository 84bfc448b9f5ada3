// The process on Windows.
#include "platform/platform.h"

#include <windows.h>
#include <psapi.h>

#include <algorithm>

namespace sandbox::platform {

// The program sits in <root>/bin, in the build tree as in an installed one.
std::filesystem::path defaultAddonRoot() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return std::filesystem::path(std::string(path, length)).parent_path().parent_path();
}

const char* moduleSuffix() { return ".dll"; }

void prepareProcess() {}

std::vector<std::filesystem::path> programFiles() {
    std::vector<std::filesystem::path> files;
    HMODULE modules[1024];
    DWORD needed = 0;
    if (!K32EnumProcessModules(GetCurrentProcess(), modules, sizeof modules, &needed)) return files;
    const DWORD count = std::min<DWORD>(needed / sizeof(HMODULE), sizeof modules / sizeof modules[0]);
    for (DWORD i = 0; i < count; ++i) {
        wchar_t path[32768];
        const DWORD length = GetModuleFileNameW(modules[i], path, sizeof path / sizeof path[0]);
        if (length > 0) files.emplace_back(std::wstring(path, length));
    }
    return files;
}

// Windows gives standard input no path to compare with.
std::filesystem::path standardInputFile() { return {}; }

}  // namespace sandbox::platform
