/*
 * Reads a class configuration: lines of key = value, where everything after a ';' is dropped and
 * lines without '=' are skipped. parseClassConfig stops with a "path:line: what" error at the
 * first line that is too long, holds a NUL or would add a key beyond the limit. readClassConfig
 * first reads the file within its byte bound, then parses it. A later line with the same key
 * replaces the earlier value and line number. require hands out a value only when it is non-empty.
 */
#include "class_config.h"

#include <algorithm>

#include "bounded_file.h"

namespace sandbox {
namespace {

// Strips spaces, tabs and carriage returns, so CRLF line ends vanish; text that is all blanks
// gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

const std::string* ClassConfig::require(const std::string& key, std::string* error) const {
    auto found = values.find(key);
    if (found != values.end() && !found->second.empty()) return &found->second;
    if (error) *error = path + ": no value for '" + key + "'";
    return nullptr;
}

std::optional<ClassConfig> parseClassConfig(std::string_view text, const std::string& path,
                                            std::string* error) {
    text = standin::withoutByteOrderMark(text);
    ClassConfig config{path, {}, {}};
    std::size_t position = 0;
    // Position moves past each '\n', so text ending in a newline yields no extra empty line, while
    // a last line without one is still read.
    for (int number = 1; position < text.size(); ++number) {
        const std::size_t end = std::min(text.find('\n', position), text.size());
        std::string_view line = text.substr(position, end - position);
        position = end + 1;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (line.size() > class_config_limits::kMaxLineBytes) {
            *error = where + "a line longer than " +
                     std::to_string(class_config_limits::kMaxLineBytes) + " bytes";
            return std::nullopt;
        }
        // A NUL would cut the value short wherever it is handed on as text.
        if (line.find('\0') != std::string_view::npos) {
            *error = where + "a NUL byte";
            return std::nullopt;
        }
        line = trimmed(line.substr(0, line.find(';')));
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string key(trimmed(line.substr(0, equals)));
        // At the limit, only a key already present may be set again, since it replaces a value
        // rather than adding one.
        if (config.values.size() == class_config_limits::kMaxKeys && !config.values.count(key)) {
            *error = where + "more than " + std::to_string(class_config_limits::kMaxKeys) + " keys";
            return std::nullopt;
        }
        config.values[key] = std::string(trimmed(line.substr(equals + 1)));
        config.lines[key] = number;
    }
    return config;
}

std::optional<ClassConfig> readClassConfig(const std::string& path, std::string* error) {
    std::string text;
    if (!standin::readBoundedFile(path, class_config_limits::kMaxFileBytes,
                                  "class configuration file", &text, error))
        return std::nullopt;
    return parseClassConfig(text, path, error);
}

}  // namespace sandbox
