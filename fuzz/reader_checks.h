// What every add-on file reader owes its caller, checked by the reader
// fuzzers: a refusal names the file and a line, and what a reader holds
// stays within a bound set by its file's size.
#pragma once

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "allocation_meter.h"

namespace reader_checks {

[[noreturn]] inline void broken(const std::string& what) {
    std::fprintf(stderr, "invariant broken: %s\n", what.c_str());
    std::abort();
}

inline void require(bool holds, const std::string& what) {
    if (!holds) broken(what);
}

// "path:N: what" or "path:N:C: what", with N a line of the text (1 past
// its last line for the end of the text) and C a column.
inline void requireFileAndLine(const std::string& error, const std::string& path,
                               std::size_t lines) {
    const std::string prefix = path + ":";
    require(error.compare(0, prefix.size(), prefix) == 0, "refusal without the file: " + error);
    std::size_t end = prefix.size();
    unsigned long long line = 0;
    while (end < error.size() && error[end] >= '0' && error[end] <= '9' && line <= lines + 1)
        line = line * 10 + static_cast<unsigned>(error[end++] - '0');
    const std::size_t lineEnd = end;
    // A syntax error also names its column: "path:N:C: what".
    if (end < error.size() && error[end] == ':') {
        std::size_t column = end + 1;
        while (column < error.size() && error[column] >= '0' && error[column] <= '9') ++column;
        if (column > end + 1 && error.compare(column, 2, ": ") == 0) end = column;
    }
    require(lineEnd > prefix.size() && error.compare(end, 2, ": ") == 0,
            "refusal without a line: " + error);
    require(line >= 1 && line <= lines + 1, "refusal names a line the file does not have: " + error);
}

inline std::size_t lineCount(const std::string& text) {
    std::size_t lines = 1;
    for (const char c : text) lines += c == '\n';
    return lines;
}

// With HULKFALL_FUZZ_PEAK set, the worst the inputs came to is printed at
// exit: the most held at once, and the most per byte of input of 1 KiB or more.
struct Peaks {
    std::size_t most = 0, mostInput = 0, perByteInput = 0;
    double perByte = 0;
};
struct PeakReport {
    Peaks worst;
    ~PeakReport() {
        if (std::getenv("HULKFALL_FUZZ_PEAK"))
            std::fprintf(stderr,
                         "peak: %zu bytes held for a %zu-byte input; %.1f per byte for a %zu-byte "
                         "input\n",
                         worst.most, worst.mostInput, worst.perByte, worst.perByteInput);
    }
};
inline PeakReport g_peakReport;

// Peak memory held while reading, against `perByte` times the file's size
// plus `fixed` bytes.
inline void requireAllocationWithin(std::size_t fileBytes, std::size_t perByte, std::size_t fixed) {
    const std::size_t peak = allocation_meter::peakSinceStart();
    Peaks& worst = g_peakReport.worst;
    if (peak > worst.most) worst.most = peak, worst.mostInput = fileBytes;
    if (fileBytes >= 1024 && double(peak) / double(fileBytes) > worst.perByte)
        worst.perByte = double(peak) / double(fileBytes), worst.perByteInput = fileBytes;
    const std::size_t bound = perByte * fileBytes + fixed;
    require(peak <= bound, "read " + std::to_string(fileBytes) + " bytes holding " +
                               std::to_string(peak) + " at once; the bound is " +
                               std::to_string(bound));
}

}  // namespace reader_checks
