/*
 * Rewords toml++ parse error descriptions into plain sentences. syntaxErrorWords splits a
 * description into the context, meaning what was being parsed, and the detail. It looks the detail
 * up by its beginning in kWords and fills in the matching template's %f, %n and %c from the detail
 * and context. A detail that matches no entry keeps its own words after "not valid TOML", and its
 * found text is reworded when it has one.
 */
#include "scenario/syntax_words.h"

namespace sandbox {
namespace {

// What the parser found, as a reader would name it.
std::string foundText(std::string_view detail) {
    // Takes the last "saw " so earlier text in the detail doesn't count. "saw EOF" gives "the end
    // of the file", and otherwise the found text comes back in single quotes.
    const std::size_t saw = detail.rfind("saw ");
    if (saw == std::string_view::npos) return "";
    std::string_view found = detail.substr(saw + 4);
    if (found == "EOF") return "the end of the file";
    // The quotes are dropped so the special cases below compare bare, and they are put back around
    // the result.
    if (found.size() >= 2 && found.front() == '\'' && found.back() == '\'') found = found.substr(1, found.size() - 2);
    if (found == "\\n" || found == "\n") return "the end of the line";
    if (found == "\\r") return "a carriage return";
    if (found == "\\t") return "a tab";
    // A word cut at the end of its line ("tru\n").
    if (const std::size_t line = found.find('\n'); line != std::string_view::npos) found = found.substr(0, line);
    return "'" + std::string(found) + "'";
}

// The first quoted name in the detail ("cannot redefine existing integer 'step'").
std::string quotedName(std::string_view detail) {
    // Returns the name with its quotes, from the first quote to the next one. With fewer than two
    // quotes it returns "a key".
    const std::size_t open = detail.find('\'');
    const std::size_t close = open == std::string_view::npos ? open : detail.find('\'', open + 1);
    if (close == std::string_view::npos) return "a key";
    return std::string(detail.substr(open, close - open + 1));
}

// %f: what was found; %n: the name quoted in the detail; %c: what was
// being read (an array, a string...).
struct Words {
    std::string_view detailBegins;
    std::string_view context;  // empty: any
    std::string_view words;
};

// Entries are searched in order and the first match wins. So an entry with a context must come
// before a general entry with the same beginning, as the comment entry does for control
// characters.
constexpr Words kWords[] = {
    {"expected value, saw", "", "a value is missing after '=' (found %f)"},
    {"expected value or closing ']'", "", "an array has a ',' with no value after it"},
    {"could not determine value type", "", "not a value: a number, a quoted string, true, false, [ or { goes here"},
    {"expected '=', saw", "", "a key must be followed by '=' and a value (found %f)"},
    {"cannot redefine existing", "", "%n is given a second time"},
    {"cannot insert", "", "%n is given a second time"},
    {"expected a comment or whitespace, saw", "", "more after a complete value (found %f); a comment begins with '#'"},
    {"expected keys, tables, whitespace or comments, saw", "", "a line cannot begin with %f"},
    {"expected bare key starting character or string delimiter", "", "a key cannot begin with %f"},
    {"expected ']', saw", "table header", "a table's name must be closed by ']' (found %f)"},
    {"expected ']]', saw", "array-of-tables header", "a [[table]] name must be closed by ']]' (found %f)"},
    {"expected comma or closing ']', saw", "", "an array's values are separated by ',' and closed by ']' (found %f)"},
    {"expected comma or closing '}', saw", "", "an inline table's keys are separated by ',' and closed by '}' (found %f)"},
    {"expected key-value pair, saw closing '}'", "", "an inline table has a ',' before its '}'"},
    {"encountered end-of-file", "", "the file ends inside this %c"},
    {"expected '\\n' after '\\r'", "", "a carriage return not followed by a line feed"},
    {"control characters other than TAB", "comment", "a control character in a comment (only tab is allowed)"},
    {"control characters other than TAB", "", "a string left open at the end of the line, or with a control character in it"},
    {"unescaped control characters", "", "a string left open at the end of the line, or with a control character in it"},
    {"unknown escape sequence", "", "an unknown escape sequence in a string (found %f)"},
    {"leading zeroes are prohibited", "", "a number cannot begin with 0"},
    {"exceeded maximum nested value depth", "", "values nested too deeply"},
};

// A '%' at the very end is copied as it is, and an unknown letter after '%' is kept without its
// '%'.
std::string filledIn(std::string_view words, std::string_view context, std::string_view detail) {
    std::string text;
    for (std::size_t at = 0; at < words.size(); ++at) {
        if (words[at] != '%' || at + 1 == words.size()) {
            text += words[at];
            continue;
        }
        switch (words[++at]) {
        case 'f': text += foundText(detail); break;
        case 'n': text += quotedName(detail); break;
        case 'c': text += context; break;
        default: text += words[at];
        }
    }
    return text;
}

}  // namespace

std::string syntaxErrorWords(std::string_view description) {
    constexpr std::string_view kLead = "Error while parsing ";
    std::string_view context, detail = description;
    // "Error while parsing table header: expected ']', saw ..." gives the context "table header"
    // and the detail after ": ". Without the lead or the colon, the whole description is the
    // detail and the context is empty.
    if (description.substr(0, kLead.size()) == kLead) {
        const std::size_t colon = description.find(": ", kLead.size());
        if (colon != std::string_view::npos) {
            context = description.substr(kLead.size(), colon - kLead.size());
            detail = description.substr(colon + 2);
        }
    }
    // An entry with a context matches only that exact context.
    for (const Words& known : kWords)
        if (detail.substr(0, known.detailBegins.size()) == known.detailBegins &&
            (known.context.empty() || known.context == context))
            return filledIn(known.words, context, detail);
    std::string text = "not valid TOML";
    if (!context.empty()) text += " in this " + std::string(context);
    // The fallback splits at the last ", saw " so the found text is reworded as it is in the
    // templates.
    const std::size_t saw = detail.rfind(", saw ");
    if (saw == std::string_view::npos) return text + ": " + std::string(detail);
    return text + ": " + std::string(detail.substr(0, saw)) + " (found " + foundText(detail) + ")";
}

}  // namespace sandbox
