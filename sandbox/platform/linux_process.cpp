// The process on Linux.
#include "platform/platform.h"

#include <malloc.h>

#include <fstream>
#include <set>
#include <string>

namespace sandbox::platform {

// The program sits in <root>/bin, in the build tree as in an installed one.
std::filesystem::path defaultAddonRoot() {
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path();
}

const char* moduleSuffix() { return ".so"; }

std::vector<std::filesystem::path> programFiles() {
    std::vector<std::filesystem::path> files{"/proc/self/exe"};
    // Each mapping's line ends in the file it maps, if any: "... /usr/lib/x.so".
    std::ifstream maps("/proc/self/maps");
    std::set<std::string> seen;
    for (std::string line; std::getline(maps, line);) {
        const std::size_t slash = line.find(" /");
        if (slash == std::string::npos) continue;
        const std::string file = line.substr(slash + 1);
        if (seen.insert(file).second) files.emplace_back(file);
    }
    return files;
}

std::filesystem::path standardInputFile() { return "/proc/self/fd/0"; }

void prepareProcess() {
    holdClosedStandardDescriptors();
    // The host's tables grow by doubling; from a megabyte up each is mapped
    // on its own, so that the room a table leaves when it grows goes back to
    // the system instead of staying resident in the heap.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
}

}  // namespace sandbox::platform
