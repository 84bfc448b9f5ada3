// Runs the built hulkfall-sim as a user would and reads what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

struct SandboxRun {
    int exitCode;  // -1 when ended by a signal
    std::string out, err;
};

inline std::string slurp(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of the running test's own: CTest runs cases side by side.
inline std::filesystem::path scratchFolder() {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    std::replace(name.begin(), name.end(), '/', '_');
    const std::filesystem::path folder = std::filesystem::path(::testing::TempDir()) / ("sandbox." + name);
    static std::filesystem::path made;
    if (made != folder) {
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        made = folder;
    }
    return folder;
}

// The shell's prefix that preloads held_clock.cpp: the clock the program
// reads stands still but for its own sleeps, so that what hangs on the wall
// clock (the progress line's first half second) comes out the same on a
// busy machine. A sanitized build checks that its runtime comes first; the
// held clock replaces nothing of it.
inline std::string heldClockPrefix() {
    return "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0\" LD_PRELOAD=" +
           std::string(HELD_CLOCK) + " ";
}

// Runs the sandbox through the shell with the given arguments (and any
// redirection of stdout that `stdoutTo` names; by default a file that is
// read back).
inline SandboxRun runSandbox(const std::string& arguments, const std::string& stdoutTo = "") {
    static int runs = 0;
    const std::filesystem::path stem = scratchFolder() / ("run" + std::to_string(++runs));
    const std::string out = stem.string() + ".out", err = stem.string() + ".err";
    const std::string command = std::string(HULKFALL_SIM) + " " + arguments + " >" +
                                (stdoutTo.empty() ? out : stdoutTo) + " 2>" + err;
    const int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out), slurp(err)};
}

// Every line must be a JSON object; a line that is not fails the test.
inline std::vector<nlohmann::json> jsonLines(const std::string& text) {
    std::vector<nlohmann::json> objects;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        EXPECT_TRUE(object.is_object()) << "not a JSON object: " << line;
        objects.push_back(object);
    }
    return objects;
}

inline std::vector<nlohmann::json> eventsNamed(const std::vector<nlohmann::json>& objects,
                                               const std::string& name) {
    std::vector<nlohmann::json> found;
    for (const nlohmann::json& object : objects)
        if (object.value("event", "") == name) found.push_back(object);
    return found;
}

inline int lineCount(const std::string& text) {
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}
