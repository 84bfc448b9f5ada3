#include "platform/module_library.h"

namespace standin::platform {
// The module layer loads only what is linked into the program.
std::string loadFailure() { return "no module of that name is linked into this program"; }
}  // namespace standin::platform
