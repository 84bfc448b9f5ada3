// The architecture as the includes draw it: each folder reaches only the
// folders below it, no header circle exists, the sandbox's sinks never reach
// the host, and no event the sinks hear holds a vessel handle. The host
// library knows no command line, none of its internal headers leans on a
// public one that refers back to it, and only the platform files ask which
// platform the build is for.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

const fs::path kRoot = SOURCE_ROOT;

// Each folder with the folders its files may include from, its own first;
// a file's includes are looked up beside it, then in these folders in turn.
struct Layer {
    std::string folder;
    std::vector<std::string> reaches;
};
const Layer kLayers[] = {
    {"host", {"host"}},
    {"vessel", {"vessel", "host"}},
    {"module", {"module", "vessel", "host"}},
    {"standin/include", {"standin/include", "host"}},
    {"standin/src", {"standin/src", "standin/include", "host"}},
    {"standin/bridge", {"standin/bridge", "standin/include", "host"}},
    {"sandbox", {"sandbox", "standin/include", "host"}},
};

std::string slurp(const fs::path& file) {
    std::ifstream in(file);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Every source and header under a folder.
std::vector<fs::path> sourcesIn(const fs::path& folder) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const std::string extension = entry.path().extension().string();
        if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp")) files.push_back(entry.path());
    }
    return files;
}

const Layer* layerOf(const fs::path& file) {
    const std::string relative = fs::relative(file, kRoot).generic_string();
    const Layer* found = nullptr;
    for (const Layer& layer : kLayers)
        if (relative.rfind(layer.folder + "/", 0) == 0 &&
            (!found || layer.folder.size() > found->folder.size()))
            found = &layer;
    return found;
}

std::vector<std::string> quotedIncludes(const fs::path& file) {
    static const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    std::ifstream in(file);
    std::vector<std::string> names;
    std::string line;
    std::smatch match;
    while (std::getline(in, line))
        if (std::regex_search(line, match, include)) names.push_back(match[1]);
    return names;
}

// Every source and header of the layers, with the files it includes; an
// include that resolves to no file of the layers it may reach is noted.
struct Graph {
    std::map<fs::path, std::vector<fs::path>> includes;
    std::vector<std::string> unreachable;
};

Graph readGraph() {
    Graph graph;
    for (const Layer& layer : kLayers)
        for (const auto& entry : fs::recursive_directory_iterator(kRoot / layer.folder)) {
            const fs::path file = entry.path();
            const std::string extension = file.extension().string();
            if (extension != ".h" && extension != ".cpp") continue;
            if (layerOf(file) != &layer) continue;
            std::vector<fs::path>& edges = graph.includes[file];
            for (const std::string& name : quotedIncludes(file)) {
                std::vector<fs::path> candidates{file.parent_path() / name};
                for (const std::string& folder : layer.reaches) candidates.push_back(kRoot / folder / name);
                const auto found = std::find_if(candidates.begin(), candidates.end(),
                                                [](const fs::path& p) { return fs::exists(p); });
                if (found == candidates.end() || !layerOf(*found) ||
                    std::find(layer.reaches.begin(), layer.reaches.end(), layerOf(*found)->folder) ==
                        layer.reaches.end())
                    graph.unreachable.push_back(fs::relative(file, kRoot).string() + " includes \"" +
                                                name + "\"");
                else
                    edges.push_back(fs::canonical(*found));
            }
        }
    return graph;
}

std::set<fs::path> reachedFrom(const Graph& graph, const fs::path& start) {
    std::set<fs::path> reached;
    std::function<void(const fs::path&)> visit = [&](const fs::path& file) {
        const auto edges = graph.includes.find(file);
        if (edges == graph.includes.end()) return;
        for (const fs::path& next : edges->second)
            if (reached.insert(next).second) visit(next);
    };
    visit(fs::canonical(start));
    return reached;
}

TEST(LayoutTest, EachFolderIncludesOnlyFromTheFoldersBelowIt) {
    const Graph graph = readGraph();
    ASSERT_GT(graph.includes.size(), 40u);  // the tree was found
    EXPECT_TRUE(graph.unreachable.empty()) << ::testing::PrintToString(graph.unreachable);
}

TEST(LayoutTest, NoHeaderIncludesItselfThroughOthers) {
    const Graph graph = readGraph();
    for (const auto& [file, edges] : graph.includes)
        EXPECT_EQ(reachedFrom(graph, file).count(fs::canonical(file)), 0u)
            << fs::relative(file, kRoot) << " is on a circle of includes";
}

TEST(LayoutTest, TheSinksNeverReachTheHost) {
    const Graph graph = readGraph();
    const fs::path host = fs::canonical(kRoot / "standin/include/standin/host.h");
    const fs::path engine = fs::canonical(kRoot / "sandbox/run_engine.h");
    int sinks = 0;
    for (const auto& entry : fs::directory_iterator(kRoot / "sandbox/sinks")) {
        ++sinks;
        const std::set<fs::path> reached = reachedFrom(graph, entry.path());
        EXPECT_EQ(reached.count(host), 0u) << entry.path().filename() << " reaches the host";
        EXPECT_EQ(reached.count(engine), 0u) << entry.path().filename() << " reaches the engine";
        for (const fs::path& file : reached)
            EXPECT_EQ(layerOf(file)->folder == "standin/src", false)
                << entry.path().filename() << " reaches " << fs::relative(file, kRoot);
    }
    EXPECT_GT(sinks, 5);
}

TEST(LayoutTest, TheSinksFolderHoldsSinksOnly) {
    int headers = 0;
    for (const auto& entry : fs::directory_iterator(kRoot / "sandbox/sinks")) {
        if (entry.path().extension() != ".h") continue;
        ++headers;
        EXPECT_NE(slurp(entry.path()).find("std::unique_ptr<RunSink> make"), std::string::npos)
            << entry.path().filename() << " makes no sink";
    }
    EXPECT_GT(headers, 5);
}

TEST(LayoutTest, NoEventHoldsAVesselHandle) {
    const std::string text = slurp(kRoot / "sandbox/run_events.h");
    ASSERT_NE(text.find("struct VesselCreated"), std::string::npos);
    EXPECT_EQ(text.find("OBJHANDLE"), std::string::npos);
    EXPECT_EQ(text.find("standin/host.h"), std::string::npos);
}

// What serves the modules' calls (slots, tables, the step state) is not
// declared where programs look.
TEST(LayoutTest, ThePublicHeadersDeclareNoSlotBasedOperation) {
    const std::regex slotOperation(R"(\b(bodyAt|reportAt|vesselAt|liveSlot|addTank|addThruster|addStream|requestRemoval|noteAnswer|ownThruster)\b)");
    for (const auto& entry : fs::recursive_directory_iterator(kRoot / "standin/include")) {
        if (!entry.is_regular_file()) continue;
        EXPECT_FALSE(std::regex_search(slurp(entry.path()), slotOperation)) << entry.path();
    }
}

// Options, their help and the scenario format are the sandbox's: no file of
// the host library names a command-line option or parses a command line.
TEST(LayoutTest, TheHostLibraryNamesNoCommandLineOption) {
    const std::regex option(R"re("--?[a-z][a-z-]*[",=])re");
    const std::vector<fs::path> files = sourcesIn(kRoot / "standin");
    ASSERT_GT(files.size(), 20u);
    for (const fs::path& file : files) {
        const std::string text = slurp(file);
        std::smatch match;
        EXPECT_FALSE(std::regex_search(text, match, option))
            << fs::relative(file, kRoot) << " names " << match.str();
        EXPECT_EQ(text.find("CLI/"), std::string::npos) << fs::relative(file, kRoot) << " parses a command line";
    }
}

// A public header that names a class an internal header defines depends on
// that internal header; were the internal header to include it, the two
// would lean on each other across the library's wall.
TEST(LayoutTest, NoInternalHeaderIncludesAPublicOneThatRefersBackToIt) {
    const Graph graph = readGraph();
    const std::regex definition(R"(^\s*(?:class|struct)\s+(\w+)\s*(?:final\s*)?[:{])");
    int internalHeaders = 0;
    for (const fs::path& header : sourcesIn(kRoot / "standin/src")) {
        if (header.extension() != ".h") continue;
        ++internalHeaders;
        std::vector<std::string> defined;
        std::istringstream lines(slurp(header));
        std::smatch match;
        for (std::string line; std::getline(lines, line);)
            if (std::regex_search(line, match, definition)) defined.push_back(match[1]);
        for (const fs::path& reached : reachedFrom(graph, header)) {
            if (layerOf(reached)->folder != "standin/include") continue;
            const std::string text = slurp(reached);
            for (const std::string& name : defined)
                EXPECT_FALSE(std::regex_search(text, std::regex("\\b" + name + "\\b")))
                    << fs::relative(header, kRoot) << " includes " << fs::relative(reached, kRoot)
                    << ", which names its " << name;
        }
    }
    EXPECT_GT(internalHeaders, 5);
}

// Which platform the build is for is asked in the platform files alone:
// files in a platform/ folder or named for their platform (posix_,
// linux_, windows_, wasm_), chosen by CMake, and host/platform.h.
TEST(LayoutTest, OnlyPlatformFilesAskWhichPlatformItIs) {
    const std::regex platformCondition(
        R"(^\s*#\s*(if|elif|ifdef|ifndef)\b.*\b(_WIN32|_WIN64|__linux__|__EMSCRIPTEN__|__APPLE__|__MINGW32__|__GLIBC__|__unix__|_MSC_VER)\b)");
    const std::regex platformFile(R"((^|/)platform/|(^|/)(posix|linux|windows|wasm)_[^/]*$)");
    int files = 0;
    for (const char* folder : {"host", "module", "vessel", "standin", "sandbox", "tests", "bench", "fuzz"})
        for (const fs::path& file : sourcesIn(kRoot / folder)) {
            ++files;
            const std::string relative = fs::relative(file, kRoot).generic_string();
            if (relative == "host/platform.h" || std::regex_search(relative, platformFile)) continue;
            std::istringstream lines(slurp(file));
            int number = 0;
            for (std::string line; std::getline(lines, line);) {
                ++number;
                EXPECT_FALSE(std::regex_search(line, platformCondition)) << relative << ":" << number << ": " << line;
            }
        }
    EXPECT_GT(files, 100);
}

}  // namespace
