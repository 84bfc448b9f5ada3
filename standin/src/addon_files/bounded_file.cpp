#include "standin/addon_files/bounded_file.h"

#include <filesystem>
#include <fstream>
#include <system_error>

namespace standin {

bool readBoundedFile(const std::string& path, std::size_t maxBytes, const char* kind,
                     std::string* text, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code failure;
    const fs::file_status status = fs::status(path, failure);
    if (failure || !fs::exists(status)) {
        *error = path + ": cannot read the " + kind;
        return false;
    }
    // A directory, device or pipe could be endless or block.
    if (!fs::is_regular_file(status)) {
        *error = path + ": not a regular file; cannot read it as the " + kind;
        return false;
    }
    const std::uintmax_t size = fs::file_size(path, failure);
    if (failure) {
        *error = path + ": cannot read the " + kind;
        return false;
    }
    if (size > maxBytes) {
        *error = path + ": " + std::to_string(size) + " bytes; a " + kind + " may hold at most " +
                 std::to_string(maxBytes);
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = path + ": cannot read the " + kind;
        return false;
    }
    // Never more than the size checked, even if the file grows meanwhile.
    text->assign(static_cast<std::size_t>(size), '\0');
    in.read(text->data(), static_cast<std::streamsize>(size));
    text->resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

}  // namespace standin
