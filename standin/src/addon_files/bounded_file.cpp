/*
 * Reads a whole file into a string after checking that it exists, is a regular file and holds at
 * most maxBytes. Each failure writes one message naming the path and the kind of file, and returns
 * false.
 */
#include "standin/addon_files/bounded_file.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace standin {

namespace {
// "path: cannot read the KIND (why)".
std::string cannotRead(const std::string& path, const char* kind, const std::string& why) {
    return path + ": cannot read the " + kind + " (" + why + ")";
}
}  // namespace

bool readBoundedFile(const std::string& path, std::size_t maxBytes, const char* kind,
                     std::string* text, std::string* error) {
    namespace fs = std::filesystem;
    std::error_code failure;
    const fs::file_status status = fs::status(path, failure);
    if (failure || !fs::exists(status)) {
        *error = cannotRead(path, kind, failure ? failure.message() : std::strerror(ENOENT));
        return false;
    }
    // A directory, device or pipe could be endless or block.
    if (!fs::is_regular_file(status)) {
        *error = path + ": not a regular file; cannot read it as the " + kind;
        return false;
    }
    const std::uintmax_t size = fs::file_size(path, failure);
    if (failure) {
        *error = cannotRead(path, kind, failure.message());
        return false;
    }
    if (size > maxBytes) {
        *error = path + ": " + std::to_string(size) + " bytes; a " + kind + " may hold at most " +
                 std::to_string(maxBytes);
        return false;
    }
    // Cleared so that a value left by an earlier call is not reported as the reason the open
    // failed.
    errno = 0;
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        *error = cannotRead(path, kind, errno ? std::strerror(errno) : "it would not open");
        return false;
    }
    // Never more than the size checked, even if the file grows meanwhile.
    text->assign(static_cast<std::size_t>(size), '\0');
    in.read(text->data(), static_cast<std::streamsize>(size));
    // Cut to the bytes actually read, so a file that shrank after the size check leaves no
    // trailing NULs.
    text->resize(static_cast<std::size_t>(in.gcount()));
    return true;
}

}  // namespace standin
