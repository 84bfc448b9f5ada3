// Names that an add-on's own files give the host (the module a class
// configuration names, a mesh a module asks for) are looked up in one folder
// of the add-on tree. Only plain names are: anything that could reach
// outside the folder is refused before a file is opened.
#pragma once

#include <string>

#include "standin/limits.h"

namespace standin {

// False, with what keeps the name from being plain in *why.
inline bool isPlainName(const std::string& name, std::string* why) {
    const auto refuse = [why](std::string reason) {
        *why = std::move(reason);
        return false;
    };
    if (name.empty()) return refuse("empty");
    for (const char c : name) {
        if (c == '/' || c == '\\') return refuse("it holds a path separator");
        if (c == ':') return refuse("it holds ':'");
        if (static_cast<unsigned char>(c) < 0x20) return refuse("it holds a control character");
    }
    if (name.find("..") != std::string::npos) return refuse("it holds '..'");
    if (name.size() > limits::kMaxNameLength)
        return refuse("longer than " + std::to_string(limits::kMaxNameLength) + " characters");
    return true;
}

}  // namespace standin
