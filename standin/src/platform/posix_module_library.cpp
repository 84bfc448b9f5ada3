/*
 * Opens, looks up and closes module files with dlopen, dlsym and dlclose, and reports failures in
 * dlerror's words.
 */
#include <dlfcn.h>

#include "platform/module_library.h"

namespace standin::platform {

HINSTANCE openModule(const std::string& path, std::string* why) {
    // RTLD_LOCAL keeps one module's symbols from answering another's lookups.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) *why = loadFailure();
    return handle;
}

void* findSymbol(HINSTANCE handle, const char* name) { return dlsym(handle, name); }

void closeModule(HINSTANCE handle) { dlclose(handle); }

bool isResident(const std::string& path) {
    // RTLD_NOLOAD finds only a file already loaded. The extra reference it takes is dropped at
    // once.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle) dlclose(handle);
    return handle != nullptr;
}

std::string loadFailure() { return dlerror(); }

}  // namespace standin::platform
