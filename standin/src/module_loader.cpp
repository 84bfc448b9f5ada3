/*
 * Loads a module's file through the platform layer, times how long the open took, and resolves
 * each export listed by VESSEL_MODULE_EXPORTS into the LoadedModule member of the same name. The
 * bridge is connected first, so a module that imports from it finds it. A failed open or a missing
 * export returns null with the reason in *error. The file is closed by the LoadedModule's
 * destructor.
 */
#include "standin/module_loader.h"

#include "bridge_functions.h"
#include "module_exports.h"
#include "platform/bridge_connection.h"
#include "platform/module_library.h"

namespace standin {
namespace {

template <typename Function>
bool resolve(HINSTANCE handle, const char* name, Function* function) {
    void* symbol = platform::findSymbol(handle, name);
    *function = reinterpret_cast<Function>(symbol);
    return symbol != nullptr;
}

}  // namespace

std::unique_ptr<LoadedModule> LoadedModule::load(const std::string& path, std::string* error) {
    platform::connectBridge(hostFunctions());
    std::string why;
    const auto started = std::chrono::steady_clock::now();
    HINSTANCE handle = platform::openModule(path, &why);
    const auto finished = std::chrono::steady_clock::now();
    if (!handle) {
        if (error) *error = "cannot load module '" + path + "': " + why;
        return nullptr;
    }
    std::unique_ptr<LoadedModule> module(new LoadedModule(path, handle));
    module->loadStarted_ = started;
    module->loadFinished_ = finished;
    const char* missing = nullptr;
// After the first missing export no further names are looked up, so the error names only that one.
#define RESOLVE_EXPORT(name) \
    if (!missing && !resolve(handle, #name, &module->name)) missing = #name;
    VESSEL_MODULE_EXPORTS(RESOLVE_EXPORT)
#undef RESOLVE_EXPORT
    if (missing) {
        if (error) *error = "module '" + path + "' lacks the export '" + missing + "'";
        return nullptr;  // unloads
    }
    return module;
}

LoadedModule::~LoadedModule() { platform::closeModule(handle_); }

bool isModuleResident(const std::string& path) { return platform::isResident(path); }

}  // namespace standin
