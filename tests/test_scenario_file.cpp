// Scenario files: the shipped default is the built-in scenario, and every
// fault names the file, the line and the key.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "scenario/scenario_file.h"

namespace {

using sandbox::Scenario;

// The scenario the reader makes of a text or a file; nothing, with its
// message, when it refuses.
std::optional<Scenario> parsed(std::string_view text, const std::string& path, std::string* error) {
    // A default Scenario is handed to parseScenario to fill; when it returns false the scenario is
    // dropped and only the message left in error tells why.
    Scenario scenario;
    if (!sandbox::parseScenario(text, path, &scenario, error)) return std::nullopt;
    return scenario;
}
// The same as parsed, but readScenarioFile takes only a path, so both the opening and the size of
// the file are its concern.
std::optional<Scenario> readFile(const std::string& path, std::string* error) {
    Scenario scenario;
    if (!sandbox::readScenarioFile(path, &scenario, error)) return std::nullopt;
    return scenario;
}

// std::to_string prints six decimals, so 1 becomes "1.000000" and differences below 1e-6 vanish;
// comparing text also lets a failing EXPECT_EQ print both vectors readably.
std::string vectorText(const VECTOR3& v) {
    return std::to_string(v.x) + "," + std::to_string(v.y) + "," + std::to_string(v.z);
}

TEST(ScenarioFileTest, TheShippedDefaultIsTheBuiltInScenario) {
    std::string error;
    const std::optional<Scenario> read = readFile(SHIPPED_SCENARIO, &error);
    ASSERT_TRUE(read) << error;
    // A default-constructed Scenario is the built-in one, so every field the shipped file sets is
    // checked against it.
    const Scenario builtIn;
    EXPECT_EQ(read->stepLength, builtIn.stepLength);
    EXPECT_EQ(read->timeLimit, builtIn.timeLimit);
    EXPECT_EQ(read->spacingMs, builtIn.spacingMs);
    // The vessel counts must match; after that only the first vessel's name and position are
    // compared.
    ASSERT_EQ(read->vessels.size(), builtIn.vessels.size());
    EXPECT_EQ(read->vessels[0].name, builtIn.vessels[0].name);
    EXPECT_EQ(vectorText(read->vessels[0].position), vectorText(builtIn.vessels[0].position));
    // The shipped file must hold exactly one debris group, which is compared field by field with
    // the built-in group at index 0.
    ASSERT_EQ(read->groups.size(), 1u);
    const sandbox::DebrisGroup &a = read->groups[0], &b = builtIn.groups[0];
    EXPECT_EQ(a.count, b.count);
    EXPECT_EQ(vectorText(a.release), vectorText(b.release));
    EXPECT_EQ(a.spread, b.spread);
    EXPECT_EQ(vectorText(a.velocity), vectorText(b.velocity));
    EXPECT_EQ(a.createdAt, b.createdAt);
}

TEST(ScenarioFileTest, ReadsGroupsAndVesselsAndLeavesUnnamedValuesAtTheirDefaults) {
    std::string error;
    // Only step, two vessels and two debris groups are named; time_limit, the first vessel's
    // position and both groups' spread are left out, so they must come through at their defaults.
    const std::optional<Scenario> read = parsed(R"(
step = 0.5
[[vessel]]
name = "base"
[[vessel]]
name = "tower-2"
position = [1, 2, 3]
[[debris]]
count = 2
[[debris]]
count = 7
velocity = [0, 10.5, 0]
created_at = 3
)", "s.toml", &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->stepLength, 0.5);
    // 120 is the default time limit, since the text never sets time_limit.
    EXPECT_EQ(read->timeLimit, 120);
    ASSERT_EQ(read->vessels.size(), 2u);
    EXPECT_EQ(vectorText(read->vessels[1].position), vectorText({1, 2, 3}));
    ASSERT_EQ(read->groups.size(), 2u);
    // debrisCount sums the group counts: 2 + 7 = 9.
    EXPECT_EQ(read->debrisCount(), 9);
    EXPECT_EQ(read->groups[1].velocity.y, 10.5);
    EXPECT_EQ(read->groups[1].createdAt, 3);
    // The first group gives no spread, so it keeps the default of 2.
    EXPECT_EQ(read->groups[0].spread, 2);
}

TEST(ScenarioFileTest, AnEmptyFileHasNoVesselsAndNoDebris) {
    std::string error;
    // A default Scenario carries vessels and a debris group, yet an empty text leaves none: the
    // lists the file reads replace the built-in ones rather than adding to them.
    const std::optional<Scenario> read = parsed("", "empty.toml", &error);
    ASSERT_TRUE(read) << error;
    EXPECT_TRUE(read->vessels.empty());
    EXPECT_EQ(read->debrisCount(), 0);
}

// One refused text and the exact message it must produce.
struct BadFile {
    const char* text;
    const char* error;  // the whole message for a file named f.toml
};

// GoogleTest calls this to name a failing parameter, so the expected message is printed instead of
// the raw text.
void PrintTo(const BadFile& c, std::ostream* out) { *out << c.error; }

class BadScenarioTest : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadScenarioTest, IsRefusedNamingFileLineAndKey) {
    std::string error;
    EXPECT_FALSE(parsed(GetParam().text, "f.toml", &error));
    EXPECT_EQ(error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, BadScenarioTest,
    ::testing::Values(
        BadFile{"step = 0.01\nstpe = 1\n", "f.toml:2: stpe: unknown key"},
        BadFile{"step = 0\n", "f.toml:1: step: not within [1e-06, 1000]"},
        BadFile{"step = \"fast\"\n", "f.toml:1: step: not a number"},
        BadFile{"step = nan\n", "f.toml:1: step: not within [1e-06, 1000]"},
        BadFile{"time_limit = 1e8\n", "f.toml:1: time_limit: not within [0, 1e+07]"},
        BadFile{"spacing_ms = 2.5\n", "f.toml:1: spacing_ms: not an integer"},
        BadFile{"\n[[debris]]\ncount = -1\n", "f.toml:3: debris[0].count: not within [0, 1000000]"},
        BadFile{"[[debris]]\n[[debris]]\nrelease = [0, 1]\n",
                "f.toml:3: debris[1].release: not three numbers within [-1e+06, 1e+06]"},
        BadFile{"[[debris]]\nrelease = [0, -1, 0]\n", "f.toml:2: debris[0].release: below the ground"},
        BadFile{"[[debris]]\nvelocity = [0, 1e5, 0]\n",
                "f.toml:2: debris[0].velocity: not three numbers within [-10000, 10000]"},
        BadFile{"[[debris]]\ncolour = 1\n", "f.toml:2: debris[0].colour: unknown key"},
        BadFile{"[[debris]]\ncount = 600000\n[[debris]]\ncount = 600000\n",
                "f.toml:4: debris[1].count: more than 1000000 debris in all"},
        BadFile{"[[vessel]]\nposition = [0, 0, 0]\n", "f.toml:1: vessel[0].name: missing"},
        BadFile{"[[vessel]]\nname = \"a b\"\n",
                "f.toml:2: vessel[0].name: not 1 to 64 letters, digits, '_' or '-'"},
        BadFile{"[[vessel]]\nname = \"a\"\n[[vessel]]\nname = \"a\"\n",
                "f.toml:4: vessel[1].name: 'a' is taken"},
        BadFile{"debris = 3\n", "f.toml:1: debris: not an array of tables ([[debris]])"},
        // Syntax errors: file, line and column, in words for whoever edits the file.
        BadFile{"step = = 1\n",
                "f.toml:1:8: not a value: a number, a quoted string, true, false, [ or { goes here"},
        BadFile{"step = \n", "f.toml:1:8: a value is missing after '=' (found the end of the line)"},
        BadFile{"step 1\n", "f.toml:1:6: a key must be followed by '=' and a value (found '1')"},
        BadFile{"step = 1\nstep = 2\n", "f.toml:2:8: 'step' is given a second time"},
        BadFile{"[[debris]]\ncount = 1\n[debris]\n", "f.toml:3:1: 'debris' is given a second time"},
        BadFile{"[[vessel]]\nname = \"abc\n",
                "f.toml:2:12: a string left open at the end of the line, or with a control character in it"},
        BadFile{"[[debris]\n", "f.toml:1:10: a table's name must be closed by ']' (found the end of the line)"},
        BadFile{"[[debris]]\nrelease = [1, 2\n", "f.toml:2:17: the file ends inside this array"},
        BadFile{"step = 1 b\n",
                "f.toml:1:10: more after a complete value (found 'b'); a comment begins with '#'"},
        BadFile{"= 1\n", "f.toml:1:1: a line cannot begin with '='"},
        BadFile{"step = 01\n", "f.toml:1:10: a number cannot begin with 0"},
        BadFile{"[[debris]]\nrelease = [1 2 3]\n",
                "f.toml:2:14: an array's values are separated by ',' and closed by ']' (found '2')"},
        BadFile{"step = 1e\n", "f.toml:1:10: not valid TOML in this floating-point: expected decimal digit "
                "(found the end of the line)"},
        // Bytes no editor would leave in a scenario are refused where they are.
        BadFile{"step = 0.5\ntime_limit = 3 # \x01\n",
                "f.toml:2:18: a control character in a comment (only tab is allowed)"},
        // Outside comments a scenario is ASCII, '#' in a string included.
        BadFile{"step = 0.5\nst\xC3\xA9p = 1\n", "f.toml:2: a non-ASCII character outside a comment"},
        BadFile{"[[vessel]]\nname = \"b\xC3\xA4se # x\"\n",
                "f.toml:2: a non-ASCII character outside a comment"},
        BadFile{"[[vessel]]\nname = \"a#b\" \xC2\xA1\n",
                "f.toml:2: a non-ASCII character outside a comment"},
        BadFile{"s = \"\"\"\n# \xC2\xA1\n\"\"\"\n",
                "f.toml:2: a non-ASCII character outside a comment"},
        BadFile{"step = 0.5\rtime_limit = 3\n",
                "f.toml:1:12: a carriage return not followed by a line feed"}));

// A NUL byte, which a C string would cut short, is refused on its line.
TEST(ScenarioFileTest, ANulByteIsRefusedOnItsLine) {
    // The explicit length keeps the bytes up to and including the NUL, which a plain C-string
    // constructor would stop short of.
    const std::string text("step = 0.5\n[[vessel]]\nname = \"a\0b\"\n", 32);
    std::string error;
    EXPECT_FALSE(parsed(text, "f.toml", &error));
    // Column 10 is the NUL, counting from the 'n' of name through the opening quote and 'a'.
    EXPECT_EQ(error, "f.toml:3:10: a string left open at the end of the line, or with a control character in it");
}

// Files saved on Windows: CR LF line ends, a byte-order mark, and comments
// in any language.
TEST(ScenarioFileTest, WindowsLineEndsAByteOrderMarkAndCommentsInAnyLanguageRead) {
    std::string error;
    // The text starts with a UTF-8 byte-order mark, ends each line with CR LF and carries
    // non-ASCII bytes only inside comments; all three must be accepted.
    const std::optional<Scenario> read = parsed(
        "\xEF\xBB\xBF# d\xC3\xA9" "bris \xE2\x80\x94 \xC2\xA1\r\nstep = 0.5 # \xC3\xA9\r\n"
        "[[debris]]\r\ncount = 3\r\n",
        "w.toml", &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->stepLength, 0.5);
    EXPECT_EQ(read->debrisCount(), 3);
}

// The file's size is checked before it is read; what is not a regular file
// is not read at all.
TEST(ScenarioFileTest, AFileTooLargeOrNotRegularIsRefusedUnread) {
    namespace fs = std::filesystem;
    // The file must exceed the limit by exactly one byte; the expected message puts the limit at
    // 65536.
    const fs::path large = fs::path(::testing::TempDir()) / "large.toml";
    // The temporary stream is closed at the end of this statement, so the one-byte file exists
    // before it is resized.
    std::ofstream(large).put('#');
    // resize_file pads with zero bytes, which the parser would refuse. Getting the size message
    // instead shows the size is checked before anything is parsed.
    fs::resize_file(large, sandbox::limits::kMaxScenarioFileBytes + 1);
    const struct {
        std::string path, error;
    } cases[] = {
        {large.string(), large.string() + ": 65537 bytes; a scenario file may hold at most 65536"},
        {"/dev/zero", "/dev/zero: not a regular file; cannot read it as the scenario file"},
    };
    // /dev/zero never reaches end of file, so this case can only finish if the reader refuses it
    // before reading.
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(readFile(c.path, &error));
        EXPECT_EQ(error, c.error);
    }
    // The EXPECT checks above do not stop the test when they fail, so the temporary file is
    // removed either way.
    fs::remove(large);
}

}  // namespace
