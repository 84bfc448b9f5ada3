// Numbers to and from text, exactly and without the locale: std::to_chars
// and std::from_chars. The C++ library emscripten ships has neither for
// floating point; there the C library stands in, to the same texts, except
// that a hexadecimal number, or one with a plus sign, reads.
#pragma once

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace standin {

// The whole of the text as a number; false when it is not one, or is out of
// the type's range.
template <typename Number>
bool readNumber(std::string_view text, Number* value) {
#if defined(__EMSCRIPTEN__)
    if constexpr (std::is_floating_point_v<Number>) {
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
    } else
#endif
    {
        const char* end = text.data() + text.size();
        const auto [stop, failure] = std::from_chars(text.data(), end, *value);
        return failure == std::errc() && stop == end;
    }
}

// The shortest text that reads back as the same number, written at first;
// returns its end.
template <typename Number>
char* writeShortest(char* first, char* last, Number value) {
#if defined(__EMSCRIPTEN__)
    // The fewest significant digits that read back, then the shorter of the
    // exponent and the fixed form, the fixed one on a tie, as to_chars does.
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
#else
    return std::to_chars(first, last, value).ptr;
#endif
}

}  // namespace standin
