/*
 * Parses a TOML scenario file into a Scenario and refuses it with the first problem found. The
 * text is first scanned for non-ASCII bytes outside comments, then parsed by toml++, and
 * syntaxErrorWords rewords any syntax error. A Reader then walks the top-level keys and each
 * [[vessel]] and [[debris]] table, checking every value against its Setting. The Reader keeps only
 * the first failure, so later checks may run on partly read values without changing the message.
 * The Scenario is built in a local and moved into *parsed only when nothing failed.
 */
#include "scenario/scenario_file.h"

#include <cmath>
#include <set>

// Header-only with exceptions on, so toml::parse throws toml::parse_error, which parseScenario
// catches.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 1
#include <toml++/toml.h>

#include "standin/addon_files/bounded_file.h"
#include "scenario/scenario_limits.h"
#include "scenario/syntax_words.h"
#include "standin/limits.h"

namespace sandbox {

namespace {

// The first thing wrong, as "file:line: key: what".
class Reader {
public:
    // Holds a reference to path, so that string must outlive the Reader.
    Reader(const std::string& path, std::string* error) : path_(path), error_(error) {}
    bool failed() const { return failed_; }

    void fail(const toml::node* node, const std::string& key, const std::string& what) {
        if (failed_) return;
        failed_ = true;
        const auto line = node ? node->source().begin.line : 0;
        *error_ = path_ + ":" + std::to_string(line) + ": " + key + ": " + what;
    }

    // prefix places the key as the user wrote it: "vessel[0]." + "speed" gives vessel[0].speed.
    void onlyKeys(const toml::table& table, const std::string& prefix,
                  const std::set<std::string>& known) {
        for (const auto& [key, node] : table)
            if (!known.count(std::string(key.str())))
                fail(&node, prefix + std::string(key.str()), "unknown key");
    }

    // A missing key leaves *value at its default. The node must be a TOML number and also convert
    // to double, so integers are accepted as doubles.
    void number(const toml::table& table, const std::string& prefix, const Setting& setting,
                double* value) {
        const toml::node* node = table.get(setting.key);
        if (!node) return;
        const std::optional<double> read = node->value<double>();
        const std::string key = prefix + setting.key;
        if (!node->is_number() || !read) return fail(node, key, "not a number");
        std::string why;
        if (!withinRange(setting, *read, &why)) return fail(node, key, why);
        *value = *read;
    }

    // Only a TOML integer is accepted, so 5.0 is "not an integer". The range check runs on the
    // 64-bit value before it is narrowed to int, so an out-of-range value is refused rather than
    // wrapped.
    void integer(const toml::table& table, const std::string& prefix, const Setting& setting,
                 int* value) {
        const toml::node* node = table.get(setting.key);
        if (!node) return;
        const std::string key = prefix + setting.key;
        if (!node->is_integer()) return fail(node, key, "not an integer");
        const std::int64_t read = *node->value<std::int64_t>();
        std::string why;
        if (!withinRange(setting, static_cast<double>(read), &why)) return fail(node, key, why);
        *value = static_cast<int>(read);
    }

    // Three numbers, each within the setting's range.
    void vector(const toml::table& table, const std::string& prefix, const char* key,
                const Setting& component, VECTOR3* value) {
        const toml::node* node = table.get(key);
        if (!node) return;
        const toml::array* array = node->as_array();
        double parts[3];
        bool ok = array && array->size() == 3;
        std::string why;
        // Stops at the first bad component. Any failure, a wrong size included, gets one message
        // naming the component's range rather than why.
        for (std::size_t i = 0; ok && i < 3; ++i) {
            const std::optional<double> part = (*array)[i].value<double>();
            ok = (*array)[i].is_number() && part && withinRange(component, *part, &why);
            if (ok) parts[i] = *part;
        }
        if (!ok) return fail(node, prefix + key, "not three numbers within " + rangeText(component));
        *value = {parts[0], parts[1], parts[2]};
    }

    // Unlike the other keys, name is required; a missing one is reported at the table's own line.
    void name(const toml::table& table, const std::string& prefix, std::string* value) {
        const toml::node* node = table.get("name");
        if (!node) return fail(&table, prefix + "name", "missing");
        const std::optional<std::string> read = node->value<std::string>();
        bool ok = read && !read->empty() && read->size() <= standin::limits::kMaxNameLength;
        // When the read failed, the loop runs over an empty string, so *read is never used without
        // a value.
        for (char c : ok ? *read : std::string())
            ok = ok && (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-');
        if (!ok)
            return fail(node, prefix + "name",
                        "not 1 to " + std::to_string(standin::limits::kMaxNameLength) +
                            " letters, digits, '_' or '-'");
        *value = *read;
    }

    // Returns null both when the key is absent and when it is malformed; the caller tells these
    // apart only by failed().
    const toml::array* tables(const toml::table& table, const char* key) {
        const toml::node* node = table.get(key);
        if (!node) return nullptr;
        const toml::array* array = node->as_array();
        if (!array || !array->is_array_of_tables()) {
            fail(node, key, std::string("not an array of tables ([[") + key + "]])");
            return nullptr;
        }
        return array;
    }

private:
    const std::string& path_;
    std::string* error_;
    bool failed_ = false;
};

// The line of the first byte outside ASCII that is not in a comment, or 0.
// Every value the format holds is ASCII, and the TOML library this build
// uses (toml++ 3.3) reaches undefined behaviour when it tests most non-ASCII
// characters outside comments for whitespace, so they never reach it. Where
// this scan and the library could disagree about what a comment is, the
// scan takes the text for a string, and so refuses rather than passes.
std::size_t lineOfNonAsciiOutsideComments(std::string_view text) {
    // A small state machine over the raw bytes. A newline ends comments and single-line strings
    // but not multi-line ones, and each newline is counted for the reported line.
    enum class In { Code, Comment, Basic, Literal, MultiBasic, MultiLiteral } in = In::Code;
    std::size_t line = 1;
    // True when three of the quote character start at position at. compare clips at the end of the
    // text, so a shorter tail simply doesn't match.
    const auto opens = [&](std::size_t at, char quote) {
        return text.compare(at, 3, std::string(3, quote)) == 0;
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (c == '\n') {
            ++line;
            if (in != In::MultiBasic && in != In::MultiLiteral) in = In::Code;
            continue;
        }
        // Checked before the switch, so a non-ASCII byte is caught the same way in code and inside
        // any string.
        if (static_cast<unsigned char>(c) >= 0x80 && in != In::Comment) return line;
        switch (in) {
        case In::Code:
            if (c == '#') in = In::Comment;
            else if (c == '"' || c == '\'') {
                // For example, ''' opens a multi-line literal string, and at then skips the other
                // two quotes.
                const bool multi = opens(at, c);
                in = c == '"' ? (multi ? In::MultiBasic : In::Basic)
                              : (multi ? In::MultiLiteral : In::Literal);
                if (multi) at += 2;
            }
            break;
        case In::Basic:
        case In::MultiBasic:
            // A backslash skips the next character so an escaped quote does not close the string.
            // A backslash before a newline is left alone so that newline is still counted.
            if (c == '\\' && at + 1 < text.size() && text[at + 1] != '\n') ++at;
            else if (c == '"' && (in == In::Basic || opens(at, '"'))) {
                if (in == In::MultiBasic) at += 2;
                in = In::Code;
            }
            break;
        case In::Literal:
        case In::MultiLiteral:
            if (c == '\'' && (in == In::Literal || opens(at, '\''))) {
                if (in == In::MultiLiteral) at += 2;
                in = In::Code;
            }
            break;
        case In::Comment:
            break;
        }
    }
    return 0;
}

}  // namespace

bool parseScenario(std::string_view text, const std::string& path, Scenario* parsed,
                   std::string* error) {
    const std::string_view withoutMark = standin::withoutByteOrderMark(text);
    if (const std::size_t line = lineOfNonAsciiOutsideComments(withoutMark)) {
        *error = path + ":" + std::to_string(line) + ": a non-ASCII character outside a comment";
        return false;
    }
    toml::table root;
    try {
        // On failure the message takes the line and column where the error starts, then the
        // description in the sandbox's words.
        root = toml::parse(withoutMark, path);
    } catch (const toml::parse_error& failure) {
        *error = path + ":" + std::to_string(failure.source().begin.line) + ":" +
                 std::to_string(failure.source().begin.column) + ": " +
                 syntaxErrorWords(failure.description());
        return false;
    }
    Reader read(path, error);
    Scenario scenario;
    scenario.source = path;
    // Scenario's defaults hold the built-in vessel and debris group; they are cleared so a file
    // that names none gets none.
    scenario.vessels.clear();
    scenario.groups.clear();
    read.onlyKeys(root, "", {"step", "time_limit", "spacing_ms", "vessel", "debris"});
    read.number(root, "", settings::kStep, &scenario.stepLength);
    read.number(root, "", settings::kTimeLimit, &scenario.timeLimit);
    read.integer(root, "", settings::kSpacingMs, &scenario.spacingMs);

    std::set<std::string> names;
    if (const toml::array* vessels = read.tables(root, "vessel"))
        for (std::size_t i = 0; i < vessels->size(); ++i) {
            // tables() has made sure every element is a table, so as_table is not null here.
            const toml::table& table = *(*vessels)[i].as_table();
            const std::string prefix = "vessel[" + std::to_string(i) + "].";
            read.onlyKeys(table, prefix, {"name", "position"});
            PlainVessel vessel;
            read.name(table, prefix, &vessel.name);
            read.vector(table, prefix, "position", settings::kCoordinate, &vessel.position);
            // The duplicate check runs only while nothing has failed, so a name left empty by an
            // earlier failure is never compared. Two vessels named "user" fail at the second one's
            // name with "'user' is taken".
            if (!read.failed() && !names.insert(vessel.name).second)
                read.fail(table.get("name"), prefix + "name", "'" + vessel.name + "' is taken");
            scenario.vessels.push_back(vessel);
        }
    long long total = 0;
    if (const toml::array* groups = read.tables(root, "debris"))
        for (std::size_t i = 0; i < groups->size(); ++i) {
            const toml::table& table = *(*groups)[i].as_table();
            const std::string prefix = "debris[" + std::to_string(i) + "].";
            read.onlyKeys(table, prefix, {"count", "release", "spread", "velocity", "created_at"});
            DebrisGroup group;
            read.integer(table, prefix, settings::kDebris, &group.count);
            read.vector(table, prefix, "release", settings::kCoordinate, &group.release);
            // y is the altitude, so a negative y would release debris under the ground.
            if (!read.failed() && group.release.y < 0)
                read.fail(table.get("release"), prefix + "release", "below the ground");
            read.number(table, prefix, settings::kSpread, &group.spread);
            read.vector(table, prefix, "velocity", settings::kVelocity, &group.velocity);
            read.number(table, prefix, settings::kCreatedAt, &group.createdAt);
            // Each group's count is at most kMaxDebris, so a long long sum cannot overflow before
            // the check. The message points at the group whose count passed the limit.
            total += group.count;
            if (!read.failed() && total > limits::kMaxDebris)
                read.fail(table.get("count"), prefix + "count",
                          "more than " + std::to_string(limits::kMaxDebris) + " debris in all");
            scenario.groups.push_back(group);
        }
    // Vessels and groups are pushed even after a failure and are dropped here with the local
    // Scenario.
    if (read.failed()) return false;
    *parsed = std::move(scenario);
    return true;
}

// Reads at most kMaxScenarioFileBytes and parses only when the read succeeded; either step leaves
// its message in *error.
bool readScenarioFile(const std::string& path, Scenario* read, std::string* error) {
    std::string text;
    return standin::readBoundedFile(path, limits::kMaxScenarioFileBytes, "scenario file", &text, error) &&
           parseScenario(text, path, read, error);
}

}  // namespace sandbox
