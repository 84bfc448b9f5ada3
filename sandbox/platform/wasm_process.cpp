// The process in WebAssembly: the module is linked into the program, which
// carries the add-on tree in its own file system at /.
#include "platform/platform.h"

namespace sandbox::platform {

std::filesystem::path defaultAddonRoot() { return "/"; }

const char* moduleSuffix() { return ".wasm"; }

void prepareProcess() {}

// The program is one file the sandbox cannot write over from inside.
std::vector<std::filesystem::path> programFiles() { return {}; }

std::filesystem::path standardInputFile() { return {}; }

}  // namespace sandbox::platform
