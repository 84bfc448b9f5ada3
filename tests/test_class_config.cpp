// The host's class configuration files: what a line means, and what is
// refused with the file and line named.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>

#include "standin/addon_files/class_config.h"
#include "standin/limits.h"

namespace {

using standin::ClassConfig;

// The configuration the reader makes of a text or a file; nothing, with its
// message, when it refuses.
std::optional<ClassConfig> parsed(std::string_view text, const std::string& path,
                                  std::string* error) {
    ClassConfig config;
    if (!standin::parseClassConfig(text, path, &config, error)) return std::nullopt;
    return config;
}
std::optional<ClassConfig> readFile(const std::string& path, std::string* error) {
    ClassConfig config;
    if (!standin::readClassConfig(path, &config, error)) return std::nullopt;
    return config;
}

TEST(ClassConfigTest, KeysValuesAndTheirLines) {
    std::string error;
    const std::optional<ClassConfig> read = parsed(
        "; a comment = not a key\n\n  ClassName =  Hulkfall ; trailing\nModule=First\n"
        "no equals sign here\nModule = Second\n",
        "c.cfg", &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->values.size(), 2u);
    EXPECT_EQ(read->values.at("ClassName"), "Hulkfall");
    EXPECT_EQ(read->values.at("Module"), "Second");  // the later line wins
    EXPECT_EQ(read->lines.at("Module"), 6);
    EXPECT_EQ(read->lines.at("ClassName"), 3);
}

// Files saved on Windows: CR LF line ends and a byte-order mark before the
// first key.
TEST(ClassConfigTest, WindowsLineEndsAndAByteOrderMarkReadTheSame) {
    std::string error;
    const std::optional<ClassConfig> read = parsed(
        "\xEF\xBB\xBF" "ClassName = Hulkfall\r\nModule = Hulkfall\r\n", "c.cfg", &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->values.at("ClassName"), "Hulkfall");
    EXPECT_EQ(read->values.at("Module"), "Hulkfall");
    EXPECT_EQ(read->lines.at("Module"), 2);
}

std::string manyKeys(int count) {
    std::string text;
    for (int k = 1; k <= count; ++k) text += "Key" + std::to_string(k) + " = 1\n";
    return text;
}

TEST(ClassConfigTest, ALongLineANulByteOrTooManyKeysIsRefusedNamingTheLine) {
    const struct {
        std::string text, error;
    } cases[] = {
        {"ClassName = Hulkfall\nModule = " + std::string(1020, 'x') + "\n",
         "c.cfg:2: a line longer than 1024 bytes"},
        {std::string("ClassName = Hulkfall\n\nModule = Hulk\0fall\n", 37), "c.cfg:3: a NUL byte"},
        {manyKeys(257), "c.cfg:257: more than 256 keys"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parsed(c.text, "c.cfg", &error));
        EXPECT_EQ(error, c.error);
    }
}

TEST(ClassConfigTest, AFileTooLargeIsRefusedFromItsSize) {
    namespace fs = std::filesystem;
    const fs::path large = fs::path(::testing::TempDir()) / "large.cfg";
    std::ofstream(large).put(';');
    fs::resize_file(large, standin::limits::kMaxSettingsFileBytes + 1);
    std::string error;
    EXPECT_FALSE(readFile(large.string(), &error));
    EXPECT_EQ(error,
              large.string() + ": 65537 bytes; a class configuration file may hold at most 65536");
    fs::remove(large);
}

// A key given again takes no more room: the limit counts distinct keys.
TEST(ClassConfigTest, TheKeyLimitCountsDistinctKeys) {
    std::string text = manyKeys(256);
    for (int k = 0; k < 1000; ++k) text += "Key1 = " + std::to_string(k) + "\n";
    std::string error;
    const std::optional<ClassConfig> read = parsed(text, "c.cfg", &error);
    ASSERT_TRUE(read) << error;
    EXPECT_EQ(read->values.size(), 256u);
    EXPECT_EQ(read->values.at("Key1"), "999");
}

}  // namespace
