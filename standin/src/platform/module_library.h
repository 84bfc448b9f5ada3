// Loading a module's file, per platform (CMake picks the files): dlopen on
// Linux (posix_module_library.cpp); on Windows, and in WebAssembly, whose
// module layer answers in the same terms, the platform loader's calls of
// host/platform.h (loader_module_library.cpp, with the words a failure is
// told in from windows_ or wasm_load_failure.cpp).
#pragma once

#include <string>

#include "platform.h"

namespace standin::platform {

// Null, with the platform's reason in *why, when the file cannot be loaded.
HINSTANCE openModule(const std::string& path, std::string* why);
void* findSymbol(HINSTANCE handle, const char* name);
void closeModule(HINSTANCE handle);
// True while the file is loaded in the process.
bool isResident(const std::string& path);

// Why the loader's last call failed.
std::string loadFailure();

}  // namespace standin::platform
