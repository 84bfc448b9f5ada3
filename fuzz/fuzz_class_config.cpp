// Class configuration files as an add-on ships them: any bytes. Refusals
// name the file and line; what is read holds no NUL and no untrimmed text,
// and every key has the line it came from.
#include <cstdint>
#include <string>

#include "standin/addon_files/class_config.h"
#include "standin/limits.h"
#include "reader_checks.h"

using namespace reader_checks;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The length is passed with the pointer, so NUL bytes in the input stay in the text and reach
    // the parser.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string path = "fuzz.cfg";
    std::string error;
    // Metering brackets only the parse; the checks below allocate after stop() and so are not
    // counted.
    allocation_meter::start();
    standin::ClassConfig config;
    const bool parsed = standin::parseClassConfig(text, path, &config, &error);
    allocation_meter::stop();
    const standin::ClassConfig* read = parsed ? &config : nullptr;
    requireAllocationWithin(size, 3, 64 << 10);
    // One line count serves both the refusal's line number and each key's recorded line.
    const std::size_t lines = lineCount(text);
    if (!read) {
        requireFileAndLine(error, path, lines);
        return 0;
    }
    // Equal sizes, with every key found in lines below, mean the two maps hold the same keys.
    require(read->values.size() == read->lines.size(), "a key without its line, or a line without its key");
    require(read->values.size() <= standin::limits::kMaxConfigKeys, "more keys than the limit");
    for (const auto& [key, value] : read->values) {
        const int line = read->lines.at(key);
        require(line >= 1 && static_cast<std::size_t>(line) <= lines, "a key's line is not in the file");
        // Both key and value are checked; an empty string passes the trim test.
        for (const std::string* part : {&key, &value}) {
            require(part->find('\0') == std::string::npos, "a NUL byte was kept");
            require(part->empty() || (part->front() != ' ' && part->back() != ' ' &&
                                      part->front() != '\t' && part->back() != '\t'),
                    "a key or value kept its spaces: '" + *part + "'");
        }
        // A value may keep '=', but neither part may keep ';', and the key may not keep '='.
        require(key.find('=') == std::string::npos && key.find(';') == std::string::npos &&
                    value.find(';') == std::string::npos,
                "a comment or separator was kept in '" + key + "' = '" + value + "'");
    }
    return 0;
}
