// What a TOML syntax error means, said for someone editing a scenario rather
// than in the parser's own terms.
#pragma once

#include <string>
#include <string_view>

namespace sandbox {

// From the parser's description ("Error while parsing key-value pair:
// expected value, saw '\n'") to the program's words ("a value is missing
// after '=' (found the end of the line)"). A description the table does not
// know keeps its detail after "not valid TOML".
std::string syntaxErrorWords(std::string_view description);

}  // namespace sandbox
