/*
 * Reads a class configuration made of key = value lines. Anything after a ';' is dropped, lines
 * without '=' are skipped, and keys and values are trimmed of spaces, tabs and CRs. Every line is
 * checked against the length, NUL and key-count limits. The result replaces *read only when the
 * whole text passes, and a repeated key overwrites the earlier value and its line number.
 */
#include "standin/addon_files/class_config.h"

#include <algorithm>

#include "standin/addon_files/bounded_file.h"
#include "standin/limits.h"

namespace standin {
namespace {

// Strips spaces, tabs and CRs at both ends, and an all-blank view gives an empty one.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

}  // namespace

// An empty value counts as absent, so 'key =' fails like a missing key. The error pointer may be
// null.
const std::string* ClassConfig::require(const std::string& key, std::string* error) const {
    auto found = values.find(key);
    if (found != values.end() && !found->second.empty()) return &found->second;
    if (error) *error = path + ": no value for '" + key + "'";
    return nullptr;
}

bool parseClassConfig(std::string_view text, const std::string& path, ClassConfig* read,
                      std::string* error) {
    text = withoutByteOrderMark(text);
    ClassConfig config{path, {}, {}};
    std::size_t position = 0;
    for (int number = 1; position < text.size(); ++number) {
        // find gives npos on a last line without '\n', so min clamps end to the text size.
        // position then passes the size and the loop ends.
        const std::size_t end = std::min(text.find('\n', position), text.size());
        std::string_view line = text.substr(position, end - position);
        position = end + 1;
        const std::string where = path + ":" + std::to_string(number) + ": ";
        if (line.size() > limits::kMaxLineBytes) {
            *error = where + "a line longer than " +
                     std::to_string(limits::kMaxLineBytes) + " bytes";
            return false;
        }
        // A NUL would cut the value short wherever it is handed on as text.
        if (line.find('\0') != std::string_view::npos) {
            *error = where + "a NUL byte";
            return false;
        }
        line = trimmed(line.substr(0, line.find(';')));
        const auto equals = line.find('=');
        if (equals == std::string_view::npos) continue;
        const std::string key(trimmed(line.substr(0, equals)));
        // The limit counts distinct keys, so at the limit a key already present may still be
        // overwritten.
        if (config.values.size() == limits::kMaxConfigKeys && !config.values.count(key)) {
            *error = where + "more than " + std::to_string(limits::kMaxConfigKeys) + " keys";
            return false;
        }
        config.values[key] = std::string(trimmed(line.substr(equals + 1)));
        config.lines[key] = number;
    }
    *read = std::move(config);
    return true;
}

bool readClassConfig(const std::string& path, ClassConfig* read, std::string* error) {
    std::string text;
    return readBoundedFile(path, limits::kMaxSettingsFileBytes, "class configuration file", &text,
                           error) &&
           parseClassConfig(text, path, read, error);
}

}  // namespace standin
