// The process on Linux.
#include "platform/platform.h"

#include <malloc.h>

namespace sandbox::platform {

// The program sits in <root>/bin, in the build tree as in an installed one.
std::filesystem::path defaultAddonRoot() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

const char* moduleSuffix() { return ".so"; }

void prepareProcess() {
    holdClosedStandardDescriptors();
    // The host's tables grow by doubling; from a megabyte up each is mapped
    // on its own, so that the room a table leaves when it grows goes back to
    // the system instead of staying resident in the heap.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

}  // namespace sandbox::platform
