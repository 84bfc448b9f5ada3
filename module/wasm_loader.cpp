// The loader layer of a module linked into a WebAssembly program, where no
// platform loader exists. The module's static initialisers run when the
// program starts, before any host exists; so the attach notification comes
// when the host first loads the module (LoadLibraryA), and the detach
// notification when it frees its last load. The handle is the same for as
// long as the program runs, and module-wide values are not zeroed again by
// a reload: a fresh module is a fresh program.
#include <cstring>

#include "module_exports.h"
#include "orbiter_api.h"
#include "platform.h"

// The module's own exports, and the exit functions it may define.
MODULE_EXPORT VESSEL* ovcInit(OBJHANDLE vessel, int flightModel);
MODULE_EXPORT void ovcExit(VESSEL* vessel);
MODULE_EXPORT const char* ModuleDate();
MODULE_EXPORT int GetModuleVersion();
extern "C" __attribute__((weak)) void ExitModule(HINSTANCE module);
extern "C" __attribute__((weak)) void opcDLLExit(HINSTANCE module);

namespace {

char g_self;  // its address is the module's handle
int g_loads = 0;  // LoadLibraryA calls not yet freed

FARPROC exported(void (*function)()) { return reinterpret_cast<FARPROC>(function); }

struct Export {
    const char* name;
    FARPROC address;  // null: the module does not define it
};
#define EXPORT_ENTRY(name) {#name, exported(reinterpret_cast<void (*)()>(&name))},
const Export kExports[] = {
    VESSEL_MODULE_EXPORTS(EXPORT_ENTRY)
    {"ExitModule", exported(reinterpret_cast<void (*)()>(ExitModule))},
    {"opcDLLExit", exported(reinterpret_cast<void (*)()>(opcDLLExit))},
};

// True when the path's file name, its suffix aside, is this module's.
bool namesThisModule(const char* path) {
    const char* name = std::strrchr(path, '/');
    name = name ? name + 1 : path;
    const char* suffix = std::strrchr(name, '.');
    const std::size_t length = suffix ? static_cast<std::size_t>(suffix - name) : std::strlen(name);
    return length == std::strlen(HULKFALL_MODULE_FILE) &&
           std::strncmp(name, HULKFALL_MODULE_FILE, length) == 0;
}

}  // namespace

HMODULE LoadLibraryA(const char* path) {
    if (!namesThisModule(path)) return nullptr;
    if (g_loads++ == 0) DllMain(&g_self, DLL_PROCESS_ATTACH, nullptr);
    return &g_self;
}

BOOL FreeLibrary(HMODULE module) {
    if (module != &g_self || g_loads == 0) return 0;
    if (--g_loads == 0) DllMain(&g_self, DLL_PROCESS_DETACH, nullptr);
    return 1;
}

HMODULE GetModuleHandleA(const char* path) {
    return namesThisModule(path) && g_loads > 0 ? &g_self : nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    if (module != &g_self) return nullptr;
    for (const Export& entry : kExports)
        if (std::strcmp(entry.name, name) == 0) return entry.address;
    return nullptr;
}
