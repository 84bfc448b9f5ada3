// Names that an add-on's own files give the host (the module a class
// configuration names, a mesh a module asks for) are looked up in one folder
// of the add-on tree. Only plain names are: anything that could reach
// outside the folder is refused before a file is opened.
#pragma once

#include <string>

namespace standin {

constexpr std::size_t kMaxPlainNameLength = 64;

// Empty for a plain name; otherwise what keeps it from being one.
inline std::string whyNotPlainName(const std::string& name) {
    if (name.empty()) return "empty";
    for (const char c : name) {
        if (c == '/' || c == '\\') return "it holds a path separator";
        if (c == ':') return "it holds ':'";
        if (static_cast<unsigned char>(c) < 0x20) return "it holds a control character";
    }
    if (name.find("..") != std::string::npos) return "it holds '..'";
    if (name.size() > kMaxPlainNameLength)
        return "longer than " + std::to_string(kMaxPlainNameLength) + " characters";
    return {};
}

}  // namespace standin
