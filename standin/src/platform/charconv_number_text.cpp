// Floating point to and from text where the C++ library has it all.
#include <charconv>

#include "number_text.h"

namespace standin {

bool readNumber(std::string_view text, float* value) { return readWholeText(text, value); }
bool readNumber(std::string_view text, double* value) { return readWholeText(text, value); }
char* writeShortest(char* first, char* last, float value) { return std::to_chars(first, last, value).ptr; }
char* writeShortest(char* first, char* last, double value) { return std::to_chars(first, last, value).ptr; }

}  // namespace standin
