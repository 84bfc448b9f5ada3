// hulkfall-sim's options, each declared once: its names, range, default and
// help text. The scenario's settings come from the host library's table
// (standin/addon_files/scenario_settings.h), which the scenario file reader
// checks against too; the files the run writes come from kFileOutputs.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "output_file.h"
#include "run_events.h"
#include "sinks/run_record.h"
#include "standin/addon_files/scenario.h"

namespace sandbox {

struct Options {
    // The built-in scenario, shaped by these, or a scenario file.
    int debris = static_cast<int>(standin::settings::kDebris.fallback);
    bool alone = false;
    double height = standin::settings::kHeight.fallback;
    double spread = standin::settings::kSpread.fallback;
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
    double frameRate = standin::settings::kFrameRate.fallback;
    std::string root;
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

// The options of the built-in scenario and the seed, for the page's panel:
// a JSON array of {option, help, integer, low, high, fallback, range}, and
// {option: "--alone", flag: true, help}.
std::string scenarioOptionsJson();

// A usage error in the program's own words: what is wrong and what to give.
std::string usageMessage(const CLI::App& app, const CLI::ParseError& error);

// The scenario the options ask for: the file they name, with --step,
// --time-limit and --spacing-ms over its values, or the built-in one shaped
// by the options. False, with a message, when the file cannot be read or
// the run would take more steps than the bound.
bool resolveScenario(const Options& options, standin::Scenario* scenario, std::string* error);

}  // namespace sandbox
