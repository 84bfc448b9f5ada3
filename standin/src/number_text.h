// Numbers to and from text, exactly and without the locale: std::to_chars
// and std::from_chars. Integers are read here; floating point is the
// platform's (platform/charconv_number_text.cpp on Linux and Windows), for
// the C++ library emscripten ships has neither for it: there the C library
// stands in, to the same texts, except that a hexadecimal number, or one
// with a plus sign, reads (platform/wasm_number_text.cpp).
#pragma once

#include <charconv>
#include <string_view>
#include <system_error>
#include <type_traits>

namespace standin {

// The whole of the text through std::from_chars.
template <typename Number>
bool readWholeText(std::string_view text, Number* value) {
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, *value);
    return failure == std::errc() && stop == end;
}

// The whole of the text as a number; false when it is not one, or is out of
// the type's range.
template <typename Integer, std::enable_if_t<std::is_integral_v<Integer>, int> = 0>
bool readNumber(std::string_view text, Integer* value) {
    return readWholeText(text, value);
}
bool readNumber(std::string_view text, float* value);
bool readNumber(std::string_view text, double* value);

// The shortest text that reads back as the same number, written at first;
// returns its end.
char* writeShortest(char* first, char* last, float value);
char* writeShortest(char* first, char* last, double value);

}  // namespace standin
