// Reads a whole add-on file into memory, but only a regular file no larger
// than its kind may be: an add-on tree is someone else's, and a reader never
// holds more than its file's size plus what it builds from it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace standin {

// False, with "path: what is wrong" in *error, for a file that cannot be
// read, is not a regular file, or holds more than maxBytes. `kind` names it
// in the message ("mesh file").
bool readBoundedFile(const std::string& path, std::size_t maxBytes, const char* kind,
                     std::string* text, std::string* error);

// The text without a leading UTF-8 byte-order mark, which editors on Windows
// put at the start of text files.
inline std::string_view withoutByteOrderMark(std::string_view text) {
    constexpr std::string_view kMark = "\xEF\xBB\xBF";
    return text.substr(0, kMark.size()) == kMark ? text.substr(kMark.size()) : text;
}

}  // namespace standin
