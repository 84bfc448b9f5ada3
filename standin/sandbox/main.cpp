// hulkfall-sim: the stand-in host's sandbox. Finds the debris module through
// its class configuration, releases debris above flat ground, and shows as
// it happens how each is kicked, where it falls and when the module asks
// for its removal.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string>

#include <CLI/CLI.hpp>

#if defined(_WIN32)
#include <windows.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "bounded_file.h"
#include "class_config.h"
#include "output_file.h"
#include "plain_name.h"
#include "progress.h"
#include "report.h"
#include "run_record.h"
#include "scenario.h"
#include "scenario_file.h"

namespace fs = std::filesystem;
using namespace sandbox;

namespace {

// Exit codes: 1 for a run that could not be made or written, 2 for a usage
// error found before anything ran.
constexpr int kFailure = 1, kUsage = 2;

#if defined(_WIN32)
// Appended to the plain module name from the configuration, giving the module's file name under
// Modules/.
constexpr const char* kModuleSuffix = ".dll";
fs::path executablePath() {
    char path[MAX_PATH];
    // A null module handle asks for the path of the running program. The returned length bounds
    // the string that is built.
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return fs::path(std::string(path, length));
}
#else
constexpr const char* kModuleSuffix = ".so";
// Uses the /proc/self/exe link that Linux keeps to the running program.
fs::path executablePath() { return fs::read_symlink("/proc/self/exe"); }
#endif

// The program sits in <root>/bin, in the build tree as in an installed one.
fs::path defaultRoot() { return executablePath().parent_path().parent_path(); }

// Returns the exit code it is given, so callers can write "return complain(...)".
int complain(int code, const std::string& message) {
    std::fprintf(stderr, "hulkfall-sim: %s\n", message.c_str());
    return code;
}

// For example, (0, 1000) gives "[0, 1000]". The same text serves the error message and the
// option's description in the help.
std::string rangeText(double low, double high) {
    return "[" + format("%g", low) + ", " + format("%g", high) + "]";
}

// An empty string from the check means the value is accepted. For example, "12x" stops strtoll at
// 'x' and is not an integer, while a value beyond the range of long long sets ERANGE. errno is
// cleared first because strtoll only ever sets it.
CLI::Validator integerWithin(long long low, long long high) {
    const std::string range = "[" + std::to_string(low) + ", " + std::to_string(high) + "]";
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            char* end = nullptr;
            errno = 0;
            const long long value = std::strtoll(text.c_str(), &end, 10);
            if (end == text.c_str() || *end != '\0') return "'" + text + "' is not an integer";
            if (errno == ERANGE || value < low || value > high)
                return "'" + text + "' is not within " + range;
            return "";
        },
        "integer in " + range);
}

// NaN is rejected by name because every comparison with it is false. An infinity parses but lies
// outside any finite range, so "inf" against 1000 is reported as not within.
CLI::Validator numberWithin(double low, double high) {
    return CLI::Validator(
        [=](std::string& text) -> std::string {
            char* end = nullptr;
            const double value = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0' || std::isnan(value))
                return "'" + text + "' is not a number";
            if (!(value >= low && value <= high))
                return "'" + text + "' is not within " + rangeText(low, high);
            return "";
        },
        "number in " + rangeText(low, high));
}

// The step, time-limit and spacing options write straight into scenario, so their values reach
// both the built-in scenario and, when given, a scenario file.
struct Settings {
    Scenario scenario;  // the built-in one, shaped by the options below
    int debris = 5;
    bool alone = false;
    double height = 3, spread = 2;
    std::optional<unsigned> seed;
    std::string scenarioPath;
    bool json = false, noProgress = false, version = false;
    std::string csvPath, plotPath, recordPath, htmlPath;
    double frameRate = 30;
    std::string root = defaultRoot().string();
};

// Writes text to standard output; false, with a message, when it fails.
bool writeStandardOutput(const std::string& text) {
    std::unique_ptr<Output> out = Output::standardOutput();
    out->write(text);
    if (out->commit()) return true;
    // A reader that went away, as at the end of a closed pipe, is handed to exitForClosedPipe
    // instead of being reported as a write failure.
    if (out->readerGone()) exitForClosedPipe();
    complain(kFailure, out->error());
    return false;
}

struct LoadedAddon {
    standin::LoadedModule* module;
    fs::path modulePath;
};

// The module that the class configuration names; exits with a message when
// there is none.
std::optional<LoadedAddon> loadAddon(standin::Host& host, const fs::path& root) {
    std::string error;
    const fs::path configPath = root / "Config" / "Vessels" / "Hulkfall.cfg";
    const std::optional<ClassConfig> config = readClassConfig(configPath.string(), &error);
    // ClassName must be present before Module is looked up.
    const std::string* className = config ? config->require("ClassName", &error) : nullptr;
    const std::string* moduleName = className ? config->require("Module", &error) : nullptr;
    if (!moduleName) {
        complain(kFailure, error);
        return std::nullopt;
    }
    // The configuration is someone else's file: the module it names must be
    // a plain name, looked up in Modules/ alone.
    if (const std::string why = standin::whyNotPlainName(*moduleName); !why.empty()) {
        // lines.at cannot throw here: require has just found the key Module.
        complain(kFailure, configPath.string() + ":" + std::to_string(config->lines.at("Module")) +
                               ": Module: not a plain module name (" + why + ")");
        return std::nullopt;
    }
    const fs::path modulePath = root / "Modules" / (*moduleName + kModuleSuffix);
    standin::LoadedModule* module = host.loadModule(modulePath.string(), &error);
    if (!module) {
        complain(kFailure, error + " (named by " + configPath.string() + ")");
        return std::nullopt;
    }
    host.setMeshDirectory((root / "Meshes").string());
    return LoadedAddon{module, modulePath};
}

// The viewer's script, for the replay page; false, with a message, when the
// build left it out.
bool readViewer(const fs::path& path, std::string* script, std::string* error) {
    if (!fs::exists(path)) {
        *error = "--html is not available: " + path.string() +
                 " is missing (the viewer is built only where Node.js and npm were found)";
        return false;
    }
    // 16 << 20 is 16,777,216 bytes (16 MiB).
    constexpr std::size_t kMaxViewerBytes = 16u << 20;
    if (!standin::readBoundedFile(path.string(), kMaxViewerBytes, "viewer script", script, error))
        return false;
    // Inlined in a script element, this would end it early.
    if (script->find("</script") != std::string::npos) {
        *error = path.string() + ": holds '</script', so it cannot be inlined in a page";
        return false;
    }
    return true;
}

// Warnings of the host go to stderr as they come.
class WarningsToStderr : public RunListener {
public:
    void warning(const std::string& text) override {
        std::fprintf(stderr, "hulkfall-sim: warning: %s\n", text.c_str());
    }
};

}  // namespace

// The order matters: usage problems are found, and every output is opened, before the module is
// loaded and anything runs. The record and the page are written only after the run, and any output
// is committed only after all of them are checked for a reader that went away.
int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // The host's tables grow by doubling; from a megabyte up each is mapped
    // on its own, so that the room a table leaves when it grows goes back to
    // the system instead of staying resident in the heap.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    installSignalHandling();
    Settings s;
    CLI::App app("Releases Hulkfall debris in the stand-in host and shows what becomes of it.",
                 "hulkfall-sim");
    // Help then shows each option's default, taken from Settings as it was built.
    app.option_defaults()->always_capture_default();
    app.get_formatter()->column_width(34);
    app.add_option("-n,--debris", s.debris, "Number of debris (built-in scenario)")
        ->check(integerWithin(0, limits::kMaxDebris));
    app.add_flag("--alone", s.alone, "No other vessel: the last debris is never removed (built-in scenario)");
    app.add_option("--height", s.height, "Release height above the ground, m (built-in scenario)")
        ->check(numberWithin(0, limits::kMaxDistance));
    app.add_option("--spread", s.spread,
                   "Release points lie within this of the centre across, m (built-in scenario)")
        ->check(numberWithin(0, limits::kMaxDistance));
    // expected(0, 1) lets --scenario appear with no value. count() is then above 0 while the path
    // is empty, which selects default.toml under the root.
    CLI::Option* scenarioOption =
        app.add_option("--scenario", s.scenarioPath,
                       "Read the scenario from this TOML file; with no file: "
                       "Scenarios/Hulkfall/default.toml of the add-on root")
            ->expected(0, 1);
    // The options that shape the built-in scenario cannot be given with --scenario; CLI11 reports
    // such a mix as a ParseError, which exits with 2.
    for (const char* name : {"--debris", "--alone", "--height", "--spread"})
        app.get_option(name)->excludes(scenarioOption);
    app.add_option("--step", s.scenario.stepLength, "Step length, s")
        ->check(numberWithin(limits::kMinStep, limits::kMaxStep));
    app.add_option("--time-limit", s.scenario.timeLimit, "Simulated time to run at most, s")
        ->check(numberWithin(0, limits::kMaxTimeLimit));
    app.add_option("--spacing-ms", s.scenario.spacingMs,
                   "Milliseconds between creations on the module's clock")
        ->check(integerWithin(0, limits::kMaxSpacingMs));
    app.add_option("--seed", s.seed, "Seed of the release points; random when not given, printed on every run")
        ->check(integerWithin(0, 4294967295LL));
    app.add_flag("--json", s.json, "One JSON object per line instead of the timeline");
    app.add_option("--csv", s.csvPath, "Write trajectories to this CSV file ('-': standard output)");
    app.add_option("--plot", s.plotPath, "Draw altitude and speed to this SVG file ('-': standard output)");
    app.add_option("--record", s.recordPath,
                   "Write the run record, JSON, to this file ('-': standard output)");
    app.add_option("--html", s.htmlPath,
                   "Write the replay page, one HTML file, to this file ('-': standard output)");
    app.add_option("--frame-rate", s.frameRate, "Frames per simulated second in the record and the page")
        ->check(numberWithin(1, 1000));
    app.add_flag("--no-progress", s.noProgress, "No progress line on a terminal");
    app.add_option("--root", s.root, "Add-on root with Config/, Modules/, Meshes/ and Scenarios/");
    app.add_flag("--version", s.version, "Print the program's version and the module's date and version");
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return writeStandardOutput(app.help()) ? 0 : kFailure;
    } catch (const CLI::ParseError& error) {
        return complain(kUsage, std::string(error.what()) + " (see --help)");
    }

    standin::Host host;
    // The version text needs the module's own date and version, so the module is loaded even here.
    if (s.version) {
        const std::optional<LoadedAddon> addon = loadAddon(host, s.root);
        if (!addon) return kFailure;
        const std::string text =
            format("hulkfall-sim %s\nmodule %s: date \"%s\", version %d\n", HULKFALL_VERSION,
                   addon->modulePath.string().c_str(), addon->module->ModuleDate(),
                   addon->module->GetModuleVersion());
        return writeStandardOutput(text) ? 0 : kFailure;
    }

    // The scenario: a file, or the built-in one shaped by the options.
    Scenario scenario = s.scenario;
    std::string error;
    if (scenarioOption->count() > 0) {
        const std::string path = s.scenarioPath.empty()
                                     ? (fs::path(s.root) / "Scenarios" / "Hulkfall" / "default.toml").string()
                                     : s.scenarioPath;
        std::optional<Scenario> read = readScenarioFile(path, &error);
        if (!read) return complain(kUsage, error);
        scenario = *read;
        // Options given on the command line override the file. Testing with app.count keeps their
        // defaults from overwriting what the file says.
        if (app.count("--step")) scenario.stepLength = s.scenario.stepLength;
        if (app.count("--time-limit")) scenario.timeLimit = s.scenario.timeLimit;
        if (app.count("--spacing-ms")) scenario.spacingMs = s.scenario.spacingMs;
    } else {
        scenario.groups.front().count = s.debris;
        scenario.groups.front().release.y = s.height;
        scenario.groups.front().spread = s.spread;
        // With no other vessel, the last debris is never removed.
        if (s.alone) scenario.vessels.clear();
    }
    if (scenario.stepCount() > limits::kMaxSteps)
        return complain(kUsage, format("a time limit of %g s at steps of %g s would take %.3g steps, "
                                       "more than the bound of %.0f",
                                       scenario.timeLimit, scenario.stepLength, scenario.stepCount(),
                                       limits::kMaxSteps));

    // Outputs: checked and opened before anything runs.
    std::vector<std::string> paths;
    for (const std::string* path : {&s.csvPath, &s.plotPath, &s.recordPath, &s.htmlPath})
        if (!path->empty()) paths.push_back(*path);
    if (const std::string problem = checkOutputPaths(paths); !problem.empty())
        return complain(kUsage, problem);
    // Any output sent to '-' takes standard output from the timeline. With --json as well, the two
    // would mix on standard output, so that is a usage error.
    bool timelineShown = true;
    for (const std::string& path : paths)
        if (isStandardOutput(path)) {
            if (s.json) return complain(kUsage, "--json and '" + path + "' both want standard output");
            timelineShown = false;
        }
    // The page inlines the viewer the build made; a build without Node.js has none.
    std::string viewerScript;
    if (!s.htmlPath.empty()) {
        const fs::path viewer = fs::path(s.root) / "share" / "hulkfall" / "viewer.js";
        // The viewer is read before the outputs are opened and the module is loaded, so a build
        // without it fails before anything is done.
        if (!readViewer(viewer, &viewerScript, &error)) return complain(kUsage, error);
    }
    std::unique_ptr<Output> out = Output::standardOutput(), csv, plot, record, html;
    for (auto [path, file] : {std::pair{&s.csvPath, &csv}, std::pair{&s.plotPath, &plot},
                              std::pair{&s.recordPath, &record}, std::pair{&s.htmlPath, &html}})
        if (!path->empty() && !(*file = Output::open(*path, &error))) return complain(kUsage, error);

    const std::optional<LoadedAddon> addon = loadAddon(host, s.root);
    if (!addon) return kFailure;

    // A seed taken from random_device goes to stderr when the timeline is hidden. Otherwise it
    // reaches the timeline or the JSON listener through the header.
    const unsigned seed = s.seed ? *s.seed : std::random_device{}();
    if (!timelineShown) std::fprintf(stderr, "hulkfall-sim: seed %u\n", seed);
    // The header points at scenario, a local of main that outlives every listener.
    const RunHeader header{HULKFALL_VERSION, seed, addon->modulePath.string(),
                           addon->module->ModuleDate(), addon->module->GetModuleVersion(), &scenario};
    std::vector<std::unique_ptr<RunListener>> listeners;
    listeners.push_back(std::make_unique<WarningsToStderr>());
    if (timelineShown) listeners.push_back(s.json ? makeJsonLines(*out, header) : makeTimeline(*out, header));
    if (csv) listeners.push_back(makeCsv(*csv));
    if (plot) listeners.push_back(makeSvgPlot(*plot));
    // One record serves both --record and --html. The vector owns it, and the raw pointer is kept
    // to read its text after the run.
    RunRecord* recorder = nullptr;
    if (record || html) {
        auto made = std::make_unique<RunRecord>(host, header, s.frameRate);
        recorder = made.get();
        listeners.push_back(std::move(made));
    }

    Output* outputs[] = {out.get(), csv.get(), plot.get(), record.get(), html.get()};
    Progress progress(!s.noProgress);
    RunControl control;
    control.seed = seed;
    for (const auto& listener : listeners) control.listeners.push_back(listener.get());
    // The run is asked to stop as soon as any opened output has failed, so a run does not go on
    // writing to a broken output.
    control.stopRequested = [&] {
        for (Output* output : outputs)
            if (output && output->failed()) return true;
        return false;
    };
    control.progress = [&](double time, int live, long long steps) { progress.update(time, live, steps); };
    RunSummary summary;
    const bool ran = runScenario(host, scenario, *addon->module, control, &summary, &error);
    // The progress line is cleared before any message that follows, so the two never share a line
    // on the terminal.
    progress.clear();
    if (!ran) return complain(kFailure, error);
    if (record) record->write(recorder->text());
    if (html) html->write(replayPage(viewerScript, recorder->text()));
    // A reader gone from any output ends the program through exitForClosedPipe before any output
    // is committed.
    for (Output* output : outputs)
        if (output && output->readerGone()) exitForClosedPipe();
    // Outputs are committed in the order of the array; the first failure is reported and ends with
    // 1, and the outputs after it are not committed.
    for (Output* output : outputs)
        if (output && !output->commit()) {
            if (output->readerGone()) exitForClosedPipe();
            return complain(kFailure, output->error());
        }
    // Missed creations are counted against every debris in the summary.
    if (summary.missedSchedule > 0)
        std::fprintf(stderr,
                     "hulkfall-sim: warning: %d of %d creations may have missed their millisecond on "
                     "the module's clock; their kicks may not replay\n",
                     summary.missedSchedule, static_cast<int>(summary.debris.size()));
    return 0;
}
