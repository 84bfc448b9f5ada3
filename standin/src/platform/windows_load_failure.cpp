/*
 * Describes a failed module load by the thread's last Windows error code.
 */
#include <windows.h>

#include "platform/module_library.h"

namespace standin::platform {
std::string loadFailure() { return "Windows error " + std::to_string(GetLastError()); }
}  // namespace standin::platform
