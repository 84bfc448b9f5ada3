// The host's class configuration files: "Key = Value" lines, with ';'
// starting a comment. Lines end in LF or CR LF; a leading UTF-8 byte-order
// mark is skipped; a later line with the same key wins.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

namespace standin {

struct ClassConfig {
    std::string path;
    std::map<std::string, std::string> values;
    std::map<std::string, int> lines;  // 1-based, of each key's value

    // The value, or null with a message naming the file and key.
    const std::string* require(const std::string& key, std::string* error) const;
};

// False, with "file:line: what" in *error, for a line that is too long
// (standin/limits.h), holds a NUL byte or brings too many keys; "file: what"
// when the file cannot be read or is too large.
bool parseClassConfig(std::string_view text, const std::string& path, ClassConfig* read,
                      std::string* error);
bool readClassConfig(const std::string& path, ClassConfig* read, std::string* error);

}  // namespace standin
