// Floating point to and from text through the C library, to the texts
// std::to_chars and std::from_chars give, for the C++ library emscripten
// ships has neither for floating point.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "number_text.h"

namespace standin {
namespace {

template <typename Number>
bool readWhole(std::string_view text, Number* value) {
    const std::string copy(text);  // strtod reads up to a terminator
    if (copy.empty() || std::isspace(static_cast<unsigned char>(copy.front()))) return false;
    char* stop = nullptr;
    errno = 0;
    // strtof for a float: reading a double first could round twice.
    const Number read = std::is_same_v<Number, float> ? std::strtof(copy.c_str(), &stop)
                                                      : std::strtod(copy.c_str(), &stop);
    if (errno == ERANGE || stop != copy.c_str() + copy.size()) return false;
    *value = read;
    return true;
}

// The fewest significant digits that read back, then the shorter of the
// exponent and the fixed form, the fixed one on a tie, as to_chars does.
template <typename Number>
char* shortest(char* first, char* last, Number value) {
    const int most = sizeof(Number) == sizeof(float) ? 9 : 17;
    char exponentForm[40];
    int digits = 1;
    for (; digits <= most; ++digits) {
        std::snprintf(exponentForm, sizeof exponentForm, "%.*e", digits - 1, static_cast<double>(value));
        if (static_cast<Number>(std::strtod(exponentForm, nullptr)) == value) break;
    }
    const char* e = std::strchr(exponentForm, 'e');
    std::string chosen = exponentForm;  // nan and inf have no exponent
    if (e) {
        const int decimals = std::max(0, digits - 1 - std::atoi(e + 1));
        const int fixedLength = std::snprintf(nullptr, 0, "%.*f", decimals, static_cast<double>(value));
        if (fixedLength <= static_cast<int>(chosen.size())) {
            chosen.assign(static_cast<std::size_t>(fixedLength) + 1, '\0');
            std::snprintf(chosen.data(), chosen.size(), "%.*f", decimals, static_cast<double>(value));
            chosen.pop_back();
        }
    }
    const std::size_t length = std::min(chosen.size(), static_cast<std::size_t>(last - first));
    std::memcpy(first, chosen.data(), length);
    return first + length;
}

}  // namespace

bool readNumber(std::string_view text, float* value) { return readWhole(text, value); }
bool readNumber(std::string_view text, double* value) { return readWhole(text, value); }
char* writeShortest(char* first, char* last, float value) { return shortest(first, last, value); }
char* writeShortest(char* first, char* last, double value) { return shortest(first, last, value); }

}  // namespace standin
