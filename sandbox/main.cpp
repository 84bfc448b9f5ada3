// hulkfall-sim: the stand-in host's sandbox. Finds the debris module through
// its class configuration, releases debris above flat ground, and shows as
// it happens how each is kicked, where it falls and when the module asks
// for its removal.
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#if defined(_WIN32)
#include <windows.h>
#endif
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "module_clock.h"
#include "options.h"
#include "output_file.h"
#include "progress.h"
#include "run_engine.h"
#include "sinks/json_lines_sink.h"
#include "sinks/stderr_warnings_sink.h"
#include "sinks/text_format.h"
#include "sinks/timeline_sink.h"
#include "standin/addon_files/bounded_file.h"
#include "standin/addon_files/class_config.h"
#include "standin/addon_files/plain_name.h"
#include "standin/crash_guard.h"
#include "standin/host.h"

namespace fs = std::filesystem;
using namespace sandbox;

namespace {

// Exit codes: 1 for a run that could not be made or written, 2 for a usage
// error found before anything ran.
constexpr int kFailure = 1, kUsage = 2;

#if defined(__EMSCRIPTEN__)
// The module is linked into the program, which carries the add-on tree in
// its own file system at /.
constexpr const char* kModuleSuffix = ".wasm";
fs::path defaultRoot() { return "/"; }
#elif defined(_WIN32)
constexpr const char* kModuleSuffix = ".dll";
fs::path executablePath() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    return fs::path(std::string(path, length));
}
#else
constexpr const char* kModuleSuffix = ".so";
fs::path executablePath() { return fs::read_symlink("/proc/self/exe"); }
#endif

#if !defined(__EMSCRIPTEN__)
// The program sits in <root>/bin, in the build tree as in an installed one.
fs::path defaultRoot() { return executablePath().parent_path().parent_path(); }
#endif

int complain(int code, const std::string& message) {
    std::fprintf(stderr, "hulkfall-sim: %s\n", message.c_str());
    return code;
}

// Writes text to standard output; false, with a message, when it fails.
bool writeStandardOutput(const std::string& text) {
    std::unique_ptr<Output> out = Output::standardOutput();
    out->write(text);
    if (out->commit()) return true;
    if (out->readerGone()) exitForClosedPipe();
    complain(kFailure, out->error());
    return false;
}

struct LoadedAddon {
    standin::LoadedModule* module;
    fs::path modulePath;
};

// Loads the module that the class configuration names; false, with a
// message, when there is none.
bool loadAddon(standin::Host& host, const fs::path& root, LoadedAddon* addon, std::string* error) {
    const fs::path configPath = root / "Config" / "Vessels" / "Hulkfall.cfg";
    standin::ClassConfig config;
    if (!standin::readClassConfig(configPath.string(), &config, error)) return false;
    const std::string* className = config.require("ClassName", error);
    const std::string* moduleName = className ? config.require("Module", error) : nullptr;
    if (!moduleName) return false;
    // The configuration is someone else's file: the module it names must be
    // a plain name, looked up in Modules/ alone.
    if (std::string why; !standin::isPlainName(*moduleName, &why)) {
        *error = configPath.string() + ":" + std::to_string(config.lines.at("Module")) +
                 ": Module: not a plain module name (" + why + ")";
        return false;
    }
    const fs::path modulePath = root / "Modules" / (*moduleName + kModuleSuffix);
    standin::LoadedModule* module = host.loadModule(modulePath.string(), error);
    if (!module) {
        *error += " (named by " + configPath.string() + ")";
        return false;
    }
    host.setMeshDirectory((root / "Meshes").string());
    *addon = {module, modulePath};
    return true;
}

// The viewer's script, for the replay page; false, with a message, when the
// build left it out.
bool readViewer(const fs::path& path, std::string* script, std::string* error) {
    if (!fs::exists(path)) {
        *error = "--html is not available: " + path.string() +
                 " is missing (the viewer is built only where Node.js and npm were found)";
        return false;
    }
    if (!standin::readBoundedFile(path.string(), standin::limits::kMaxViewerScriptBytes,
                                  "viewer script", script, error))
        return false;
    // Inlined in a script element, this would end it early.
    if (script->find("</script") != std::string::npos) {
        *error = path.string() + ": holds '</script', so it cannot be inlined in a page";
        return false;
    }
    return true;
}

// What the page holds besides the record: the viewer, the options its
// scenario panel offers, and the program in WebAssembly that runs them,
// which a build without emscripten leaves out (the panel says so).
bool readPageParts(const fs::path& share, PageParts* parts, std::string* error) {
    if (!readViewer(share / "viewer.js", &parts->viewerScript, error)) return false;
    parts->elements = "<script type=\"application/json\" id=\"hulkfall-options\">" +
                      scenarioOptionsJson() + "</script>\n";
    const fs::path program = share / "web-program.html";
    if (!fs::exists(program)) return true;
    std::string elements;
    if (!standin::readBoundedFile(program.string(), standin::limits::kMaxViewerScriptBytes,
                                  "web program", &elements, error))
        return false;
    parts->elements += elements;
    return true;
}

// The outputs the options ask for: standard output, which the timeline or
// the JSON lines take unless a file output does, and each file with its
// sink. All are checked and opened before anything runs.
struct Outputs {
    std::unique_ptr<Output> standard = Output::standardOutput();
    bool timelineShown = true;
    std::vector<std::unique_ptr<Output>> files;
    std::vector<std::unique_ptr<RunSink>> fileSinks;
};

// The files a run reads, which no output may name, each with what it is.
std::vector<std::pair<fs::path, std::string>> inputsOf(const Options& options) {
    const fs::path root = options.root;
    std::vector<std::pair<fs::path, std::string>> inputs = {
        {root / "Config" / "Vessels" / "Hulkfall.cfg", "the class configuration"},
        {root / "share" / "hulkfall" / "viewer.js", "the viewer's script"},
        {root / "share" / "hulkfall" / "web-program.html", "the page's WebAssembly program"}};
    if (options.scenarioPath)
        inputs.push_back({options.scenarioPath->empty()
                              ? root / "Scenarios" / "Hulkfall" / "default.toml"
                              : fs::path(*options.scenarioPath),
                          "the scenario"});
    // The module and the meshes it may ask for.
    for (const auto& [folder, what] : {std::pair{"Modules", "a module"}, std::pair{"Meshes", "a mesh"}}) {
        std::error_code ignored;
        for (const auto& entry : fs::directory_iterator(root / folder, ignored))
            if (entry.is_regular_file(ignored)) inputs.push_back({entry.path(), what});
    }
    return inputs;
}

bool openOutputs(const Options& options, Outputs* outputs, std::string* error) {
    std::vector<const FileOutput*> requested;
    std::vector<std::string> paths;
    bool viewerNeeded = false;
    const std::vector<std::pair<fs::path, std::string>> read = inputsOf(options);
    for (const FileOutput& output : kFileOutputs) {
        if (!(options.*output.path)) continue;
        const std::string& path = *(options.*output.path);
        if (path.empty()) {
            *error = std::string(output.option) + ": no file named";
            return false;
        }
        for (const auto& [input, what] : read)
            if (!isStandardOutput(path) && sameFile(path, input.string())) {
                *error = "'" + path + "' is " + what + " the run reads (" + output.option + ")";
                return false;
            }
        requested.push_back(&output);
        paths.push_back(path);
        viewerNeeded = viewerNeeded || output.needsViewer;
        if (isStandardOutput(path)) {
            if (options.json) {
                *error = "--json and '" + path + "' both want standard output";
                return false;
            }
            outputs->timelineShown = false;
        }
    }
    if (!checkOutputPaths(paths, error)) return false;
    SinkInputs inputs{options.frameRate, {}};
    // The page inlines the viewer the build made; a build without Node.js has none.
    if (viewerNeeded && !readPageParts(fs::path(options.root) / "share" / "hulkfall", &inputs.page, error))
        return false;
    for (const FileOutput* output : requested) {
        std::unique_ptr<Output> out = Output::open(*(options.*output->path), error);
        if (!out) return false;
        outputs->fileSinks.push_back(output->makeSink(*out, inputs));
        outputs->files.push_back(std::move(out));
    }
    return true;
}

int printVersion(standin::Host& host, const std::string& root) {
    LoadedAddon addon{};
    std::string error;
    if (!loadAddon(host, root, &addon, &error)) return complain(kFailure, error);
    const std::string text = format("hulkfall-sim %s\nmodule %s: date \"%s\", version %d\n",
                                    HULKFALL_VERSION, addon.modulePath.string().c_str(),
                                    addon.module->ModuleDate(), addon.module->GetModuleVersion());
    return writeStandardOutput(text) ? 0 : kFailure;
}

// Runs the scenario into the outputs and commits them; the exit code.
int run(standin::Host& host, const LoadedAddon& addon, const Scenario& scenario,
        const Options& options, Outputs& outputs, bool clockHeld, Progress& progress) {
    const unsigned seed = options.seed ? *options.seed : std::random_device{}();
    progress.clear();  // a slow load may have shown it
    if (!outputs.timelineShown) std::fprintf(stderr, "hulkfall-sim: seed %u\n", seed);
    // The seed chooses where the schedule starts, and so every kick.
    const long firstMs = clockHeld ? 1 + static_cast<long>(seed % 1000) : 1;
    const RunStarted start{HULKFALL_VERSION, seed, addon.modulePath.string(), addon.module->ModuleDate(),
                           addon.module->GetModuleVersion(), scenario, clockHeld, firstMs};
    std::vector<std::unique_ptr<RunSink>> sinks;
    sinks.push_back(makeProgressEraser(progress));
    sinks.push_back(makeStderrWarnings());
    if (outputs.timelineShown)
        sinks.push_back(options.json ? makeJsonLines(*outputs.standard, options.quiet)
                                     : makeTimeline(*outputs.standard, options.quiet));
    RunControl control;
    control.moduleLoadNanoseconds = module_clock::kLoadNanoseconds;
    for (const auto& sink : sinks) control.sinks.push_back(sink.get());
    for (const auto& sink : outputs.fileSinks) control.sinks.push_back(sink.get());
    std::vector<Output*> all{outputs.standard.get()};
    for (const auto& file : outputs.files) all.push_back(file.get());
    control.stopRequested = [&] {
        for (Output* output : all)
            if (output->failed()) return true;
        return false;
    };
    control.interruptRequested = [] { return interruptingSignal() != 0; };
    control.progress = [&](const RunProgress& now) { progress.update(now); };
    RunSummary summary;
    std::string error;
    const bool ran = runScenario(host, *addon.module, start, control, &summary, &error);
    progress.clear();
    if (!ran) return complain(kFailure, error);
    // Interrupted, what was said stays said; no file takes the unfinished run.
    if (const int signal = interruptingSignal()) {
        if (!outputs.standard->finish() && !outputs.standard->readerGone())
            complain(kFailure, outputs.standard->error());
        return 128 + signal;
    }
    // Every output whole before any is put in place.
    for (Output* output : all)
        if (output->readerGone()) exitForClosedPipe();
    for (Output* output : all)
        if (!output->finish()) {
            if (output->readerGone()) exitForClosedPipe();
            return complain(kFailure, output->error());
        }
    for (Output* output : all)
        if (!output->publish()) return complain(kFailure, output->error());
    if (summary.missedSchedule > 0)
        std::fprintf(stderr,
                     "hulkfall-sim: warning: %d of %d creations may have missed their millisecond on "
                     "the module's clock; their kicks may not replay\n",
                     summary.missedSchedule, static_cast<int>(summary.debris.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(__GLIBC__)
    // The host's tables grow by doubling; from a megabyte up each is mapped
    // on its own, so that the room a table leaves when it grows goes back to
    // the system instead of staying resident in the heap.
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
#endif
    installSignalHandling();
    standin::setFaultCleanup(&removeTemporaryFiles);  // a module's crash leaves no temporary file
    Options options;
    CLI::App app("Releases Hulkfall debris in the stand-in host and shows what becomes of it.",
                 "hulkfall-sim");
    declareOptions(app, &options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return writeStandardOutput(app.help()) ? 0 : kFailure;
    } catch (const CLI::ParseError& failure) {
        return complain(kUsage, usageMessage(app, failure) + " (see --help)");
    }
    if (options.root.empty()) options.root = defaultRoot().string();

    standin::Host host;
    if (options.version) return printVersion(host, options.root);
    std::string error;
    Scenario scenario;
    if (!resolveScenario(options, &scenario, &error)) return complain(kUsage, error);
    Outputs outputs;
    if (!openOutputs(options, &outputs, &error)) return complain(kUsage, error);
    // Held, the module's clock reads this at its load and moves only by the
    // creation schedule, so that a seed replays the run on any machine.
    const bool held = module_clock::canHold() && !options.wallClock;
    // Lines on the terminal as the run goes are progress enough.
    Progress progress(!options.noProgress, outputs.timelineShown && !options.quiet && outputs.standard->isTerminal());
    progress.update(RunProgress{});
    LoadedAddon addon{};
    {
        std::optional<module_clock::Held> clock;
        if (held) clock.emplace(module_clock::kLoadNanoseconds);
        if (!loadAddon(host, options.root, &addon, &error)) return complain(kFailure, error);
    }
    return run(host, addon, scenario, options, outputs, held, progress);
}
