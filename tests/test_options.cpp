// hulkfall-sim's options: the README's table is the one the program
// declares, and --help shows every option of it.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "options.h"
#include "sandbox_run.h"

namespace {

// The README's row for an option: its names, what it does, the value it
// takes and its default.
std::string readmeRow(const CLI::Option& option) {
    const std::string value = option.get_type_name();
    const std::string fallback = option.get_default_str();
    return "| `" + option.get_name(false, true) + "` | " + option.get_description() + " | " +
           (value.empty() ? "-" : value) + " | " + (fallback.empty() ? "-" : fallback) + " |";
}

std::vector<std::string> declaredRows() {
    CLI::App app;
    sandbox::Options options;
    sandbox::declareOptions(app, &options);
    std::vector<std::string> rows;
    for (const CLI::Option* option : app.get_options())
        if (option->get_name() != "--help") rows.push_back(readmeRow(*option));
    return rows;
}

// The rows of the README's options table, in order.
std::vector<std::string> readmeRows() {
    std::ifstream in(README_FILE);
    std::vector<std::string> rows;
    std::string line;
    bool inTable = false;
    while (std::getline(in, line)) {
        if (line.rfind("| option | what it does | value | default |", 0) == 0) {
            inTable = true;
            std::getline(in, line);  // the header's rule
            continue;
        }
        if (inTable && line.rfind("|", 0) != 0) break;
        if (inTable) rows.push_back(line);
    }
    return rows;
}

TEST(OptionsTest, TheReadmeTableIsTheDeclaredOptions) {
    const std::vector<std::string> declared = declaredRows();
    std::ostringstream table;
    for (const std::string& row : declared) table << row << "\n";
    EXPECT_EQ(readmeRows(), declared) << "the README's table should read:\n" << table.str();
}

TEST(OptionsTest, HelpShowsEveryDeclaredOptionWithItsText) {
    const SandboxRun help = runSandbox("--help");
    ASSERT_EQ(help.exitCode, 0) << help.err;
    CLI::App app;
    sandbox::Options options;
    sandbox::declareOptions(app, &options);
    for (const CLI::Option* option : app.get_options()) {
        EXPECT_NE(help.out.find(option->get_name(false, true)), std::string::npos) << option->get_name();
        EXPECT_NE(help.out.find(option->get_description()), std::string::npos) << option->get_name();
    }
}

}  // namespace
