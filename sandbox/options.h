// hulkfall-sim's options, each declared once: its names, range, default and
// help text. The scenario's settings come from the scenario's table
// (scenario/scenario_settings.h), which the scenario file reader checks
// against too; the run's own settings are below; the files the run writes
// come from kFileOutputs.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "addon_tree.h"
#include "output_file.h"
#include "page/replay_page.h"
#include "run_events.h"
#include "scenario/scenario.h"

namespace sandbox {

namespace limits {
constexpr double kMinFrameRate = 1, kMaxFrameRate = 1000;  // frames per simulated second
}  // namespace limits

// The run's settings, on the command line only.
namespace settings {
inline constexpr Setting kSeed{"--seed", nullptr, true, 0, 4294967295.0, 0,
                               "Seed of the release points; random when not given, printed on every run"};
inline constexpr Setting kFrameRate{"--frame-rate", nullptr, false, limits::kMinFrameRate,
                                    limits::kMaxFrameRate, 30,
                                    "Frames per simulated second in the record and the page"};
inline constexpr const char* kAloneHelp =
    "No other vessel: the last debris is never removed (built-in scenario)";
}  // namespace settings

struct Options {
    // The built-in scenario, shaped by these, or a scenario file.
    int debrisCount = static_cast<int>(settings::kDebris.fallback);
    bool alone = false;
    double height = settings::kHeight.fallback;
    double spread = settings::kSpread.fallback;
    std::optional<std::string> scenarioPath;  // given; empty: the add-on root's default
    // Any scenario's, when given.
    std::optional<double> stepLength, timeLimit;
    std::optional<int> spacingMs;
    std::optional<unsigned> seed;
    // What the run shows and writes.
    bool json = false, noProgress = false, version = false;
    bool wallClock = false;  // the module reads the real clock
    bool quiet = false;      // only the seed, a summary and how the run ended
    std::optional<std::string> csvPath, plotPath, recordPath, htmlPath;  // given, perhaps empty
    double frameRate = settings::kFrameRate.fallback;
    std::string root;  // empty: the tree the program sits in
};

// What a file output's sink is made with besides its file.
struct SinkInputs {
    double frameRate;
    PageParts page;  // empty when no output needs it
};

// A file the run can write: its option, and the sink that writes it.
struct FileOutput {
    const char* option;
    const char* help;
    std::optional<std::string> Options::*path;
    bool needsViewer;  // the page inlines the viewer's script
    std::unique_ptr<RunSink> (*makeSink)(Output& out, const SinkInputs& inputs);
};
extern const FileOutput kFileOutputs[4];

// Declares every option on the app, bound to the fields of *options.
void declareOptions(CLI::App& app, Options* options);

// A usage error in the program's own words: what is wrong and what to give.
std::string usageMessage(const CLI::App& app, const CLI::ParseError& error);

// The scenario the options ask for: the file they name (with no name, the
// add-on tree's default), with --step,
// --time-limit and --spacing-ms over its values, or the built-in one shaped
// by the options. False, with a message, when the file cannot be read or
// the run would take more steps than the bound.
bool resolveScenario(const Options& options, const AddonPaths& paths, Scenario* scenario,
                     std::string* error);

}  // namespace sandbox
