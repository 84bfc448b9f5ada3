// The platform loader's calls: Windows's own, or in WebAssembly the
// module layer's answers for a linked-in module.
#include "platform/module_library.h"

namespace standin::platform {

HINSTANCE openModule(const std::string& path, std::string* why) {
    HINSTANCE handle = LoadLibraryA(path.c_str());
    if (!handle) *why = loadFailure();
    return handle;
}

void* findSymbol(HINSTANCE handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(handle, name));
}

void closeModule(HINSTANCE handle) { FreeLibrary(handle); }

bool isResident(const std::string& path) { return GetModuleHandleA(path.c_str()) != nullptr; }

}  // namespace standin::platform
