/*
 * Declares hulkfall-sim's command line on a CLI11 app, rewrites CLI11's parse errors in the
 * program's words, and resolves the scenario a run uses. Settings are checked by within, which
 * parses the text as the Setting says and tests it against the range that the scenario file reader
 * also uses. kFileOutputs ties each file option to a member of Options and a sink factory.
 * resolveScenario reads a file or standard input, or shapes the built-in scenario. It then applies
 * the step, time-limit and spacing overrides and rejects a run that exceeds the step bound.
 */
#include "options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <sstream>
#include <vector>

#include "held_clock.h"
#include "scenario/scenario_file.h"
#include "sinks/csv_sink.h"
#include "sinks/run_record.h"
#include "sinks/svg_plot_sink.h"
#include "text_format.h"

namespace sandbox {

// Each entry gives an option, its help, a pointer to its member of Options, whether the page
// inlines the viewer, and a factory. Only --html needs the viewer, only the record and the page
// use the frame rate, and only the page uses the page parts.
const FileOutput kFileOutputs[4] = {
    {"--csv", "Write trajectories to this CSV file ('-': standard output)", &Options::csvPath, false,
     [](Output& out, const SinkInputs&) { return makeCsv(out); }},
    {"--plot", "Draw altitude and speed to this SVG file ('-': standard output)", &Options::plotPath,
     false, [](Output& out, const SinkInputs&) { return makeSvgPlot(out); }},
    {"--record", "Write the run record, JSON lines, to this file ('-': standard output)",
     &Options::recordPath, false,
     [](Output& out, const SinkInputs& inputs) { return makeRecordFile(out, inputs.frameRate); }},
    {"--html", "Write the replay page, one HTML file, to this file ('-': standard output)",
     &Options::htmlPath, true,
     [](Output& out, const SinkInputs& inputs) {
         return makeReplayPage(out, inputs.frameRate, inputs.page);
     }},
};

namespace {

// Checks a value as the setting says, in the words the scenario file reader
// uses, with the text quoted.
CLI::Validator within(const Setting& setting) {
    // Following CLI11's convention, the lambda returns an empty string to accept a value and a
    // message to reject it; the second argument is the description shown in help.
    return CLI::Validator(
        [&setting](std::string& text) -> std::string {
            char* end = nullptr;
            // errno is cleared so that an ERANGE seen afterwards can only come from this strtoll.
            errno = 0;
            double value = 0;
            if (setting.integer) {
                const long long read = std::strtoll(text.c_str(), &end, 10);
                // Rejects empty text and trailing characters: for "12x", end stops at 'x'.
                if (end == text.c_str() || *end != '\0') return "'" + text + "' is not an integer";
                // An integer beyond long long is clamped by strtoll; it is mapped to HUGE_VAL so
                // that it reaches withinRange as infinity rather than as the clamped value.
                value = errno == ERANGE ? HUGE_VAL : static_cast<double>(read);
            } else {
                value = std::strtod(text.c_str(), &end);
                // strtod accepts "nan", so NaN is refused here; "inf" is passed on to the range
                // check.
                if (end == text.c_str() || *end != '\0' || std::isnan(value))
                    return "'" + text + "' is not a number";
            }
            std::string why;
            return withinRange(setting, value, &why) ? "" : "'" + text + "' is " + why;
        },
        std::string(setting.integer ? "integer" : "number") + " in " + rangeText(setting));
}

template <typename Value>
CLI::Option* add(CLI::App& app, const Setting& setting, Value* value) {
    return app.add_option(setting.option, *value, setting.help)->check(within(setting));
}

// For an option that is unset unless given: the default it stands for.
template <typename Value>
CLI::Option* add(CLI::App& app, const Setting& setting, std::optional<Value>* value) {
    // An unset optional has no value to capture, so help shows the setting's fallback formatted
    // with %g: a fallback of 30 shows as "30".
    return app.add_option(setting.option, *value, setting.help)
        ->check(within(setting))
        ->default_str(format("%g", setting.fallback));
}

// A scenario from standard input, within the size a file may have.
bool readStandardInput(Scenario* scenario, std::string* error) {
    constexpr std::size_t kLimit = limits::kMaxScenarioFileBytes;
    // Reading one byte past the limit shows whether the input is too large without reading all of
    // it; gcount gives how many bytes actually came. With a limit of L, L bytes pass and L+1 fail.
    std::string text(kLimit + 1, '\0');
    std::cin.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(std::cin.gcount()));
    if (text.size() > kLimit) {
        *error = "standard input: more than " + std::to_string(kLimit) +
                 " bytes; a scenario file may hold at most " + std::to_string(kLimit);
        return false;
    }
    return parseScenario(text, "standard input", scenario, error);
}

}  // namespace

void declareOptions(CLI::App& app, Options* o) {
    // Makes help show each bound field's initial value as its default.
    app.option_defaults()->always_capture_default();
    app.get_formatter()->column_width(34);
    add(app, settings::kDebris, &o->debrisCount);
    app.add_flag("--alone", o->alone, settings::kAloneHelp);
    add(app, settings::kHeight, &o->height);
    add(app, settings::kSpread, &o->spread);
    // expected(0, 1) lets --scenario stand alone; an empty value then means the add-on root's
    // default file.
    CLI::Option* scenario = app.add_option("--scenario", o->scenarioPath,
                                           "Read the scenario from this TOML file ('-': standard "
                                           "input); with no file: Scenarios/Hulkfall/default.toml "
                                           "of the add-on root")
                                ->expected(0, 1);
    // The built-in scenario's shaping options cannot be combined with --scenario, and CLI11
    // reports giving both as a parse error. These options must already be added, since get_option
    // throws for an unknown name.
    for (const char* name : {"--debris", "--alone", "--height", "--spread"})
        app.get_option(name)->excludes(scenario);
    add(app, settings::kStep, &o->stepLength);
    add(app, settings::kTimeLimit, &o->timeLimit);
    add(app, settings::kSpacingMs, &o->spacingMs);
    // Added without the optional overload, so no default string: an unset seed has no default to
    // show.
    app.add_option(settings::kSeed.option, o->seed, settings::kSeed.help)->check(within(settings::kSeed));
    app.add_flag("--json", o->json, "One JSON object per line instead of the timeline");
    // File paths get no validator here; each binds to its Options member through the pointer to
    // member.
    for (const FileOutput& output : kFileOutputs)
        app.add_option(output.option, o->*output.path, output.help);
    add(app, settings::kFrameRate, &o->frameRate);
    app.add_flag("--no-progress", o->noProgress, "No progress line on a terminal");
    app.add_flag("--quiet", o->quiet,
                 "Only the seed line, a summary and the closing line (with --json: the run and "
                 "end records)");
    // The help text is chosen when the options are declared, from whether this build can hold the
    // clock.
    app.add_flag("--wall-clock", o->wallClock,
                 held_clock::canHold()
                     ? "The module reads the real clock, as in the simulator, instead of the one the "
                       "sandbox holds: creations wait for their millisecond and may miss it"
                     : "The module reads the real clock, as in the simulator (always, in this build: "
                       "it cannot hold the module's clock)");
    app.add_option("--root", o->root,
                   "Add-on root with Config/, Modules/, Meshes/ and Scenarios/; by default the "
                   "tree the program sits in");
    app.add_flag("--version", o->version,
                 "Print the program's version and the module's date and version");
}

// Only argument mismatches and unexpected arguments are reworded; any other error is returned as
// CLI11 wrote it.
std::string usageMessage(const CLI::App& app, const CLI::ParseError& error) {
    const std::string what = error.what();
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error)) {
        // "--seed: 1 required UINT:integer in [0, 4294967295] missing"
        const std::string name = what.substr(0, what.find(':'));
        std::string wanted = "a value";
        if (const CLI::Option* option = app.get_option_no_throw(name)) {
            const std::string type = option->get_type_name();
            // A type name such as "UINT:integer" gives the kind "integer" and so "an integer";
            // "number" gives "a number"; a bare "TEXT" gives "a file name".
            const std::size_t colon = type.find(':');
            const std::string kind = colon == std::string::npos ? "" : type.substr(colon + 1);
            if (!kind.empty()) wanted = (kind[0] == 'i' ? "an " : "a ") + kind;  // integer, number
            else if (type == "TEXT") wanted = "a file name";
        }
        return name + " needs " + wanted;
    }
    if (dynamic_cast<const CLI::ExtrasError*>(&error)) {
        // "The following arguments were not expected: b a", latest first.
        std::istringstream words(what.substr(what.find(": ") + 2));
        std::vector<std::string> extras;
        for (std::string word; words >> word;) extras.insert(extras.begin(), word);
        std::string listed;
        for (const std::string& extra : extras) listed += (listed.empty() ? "'" : ", '") + extra + "'";
        // One extra gives "not an option: 'x'"; two give "not options: 'a', 'b'".
        return (extras.size() == 1 ? "not an option: " : "not options: ") + listed;
    }
    return what;
}

bool resolveScenario(const Options& options, const AddonPaths& paths, Scenario* scenario,
                     std::string* error) {
    Scenario resolved;
    if (options.scenarioPath) {
        // An empty path means --scenario was given with no value.
        const std::string path =
            options.scenarioPath->empty() ? paths.defaultScenario.string() : *options.scenarioPath;
        if (path == "-") {
            if (!readStandardInput(&resolved, error)) return false;
        } else if (!readScenarioFile(path, &resolved, error)) {
            return false;
        }
    } else {
        // Shapes a default-constructed Scenario, relying on it holding at least one group; --alone
        // then removes every vessel.
        resolved.groups.front().count = options.debrisCount;
        resolved.groups.front().release.y = options.height;
        resolved.groups.front().spread = options.spread;
        if (options.alone) resolved.vessels.clear();
    }
    // The overrides apply to a file scenario and the built-in one alike.
    if (options.stepLength) resolved.stepLength = *options.stepLength;
    if (options.timeLimit) resolved.timeLimit = *options.timeLimit;
    if (options.spacingMs) resolved.spacingMs = *options.spacingMs;
    // The check comes after the overrides, so a bound that is exceeded only through the command
    // line is caught too.
    if (resolved.stepCount() > limits::kMaxSteps) {
        *error = format("a time limit of %g s at steps of %g s would take %.3g steps, more than the "
                        "bound of %.0f",
                        resolved.timeLimit, resolved.stepLength, resolved.stepCount(),
                        limits::kMaxSteps);
        return false;
    }
    *scenario = std::move(resolved);
    return true;
}

}  // namespace sandbox
