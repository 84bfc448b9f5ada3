// Numbers to and from text, exactly and without the locale: std::to_chars
// and std::from_chars. The C++ library emscripten ships has neither for
// floating point; there the C library stands in, with two differences:
// a whole number is never written in the exponent form ("100000", not
// "1e+05"), and a hexadecimal number reads.
#pragma once

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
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
        if (copy.empty() || copy.front() == ' ' || copy.front() == '\t') return false;
        char* stop = nullptr;
        errno = 0;
        const double read = std::strtod(copy.c_str(), &stop);
        if (errno == ERANGE || stop != copy.c_str() + copy.size()) return false;
        *value = static_cast<Number>(read);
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
    const int most = sizeof(Number) == sizeof(float) ? 9 : 17;
    int length = 0;
    for (int precision = 1; precision <= most; ++precision) {
        length = std::snprintf(first, static_cast<std::size_t>(last - first), "%.*g", precision,
                               static_cast<double>(value));
        if (static_cast<Number>(std::strtod(first, nullptr)) == value) break;
    }
    return first + length;
#else
    return std::to_chars(first, last, value).ptr;
#endif
}

}  // namespace standin
