// hulkfall-sim: the stand-in host's sandbox. Finds the debris module through
// its class configuration, releases debris above flat ground, and shows as
// it happens how each is kicked, where it falls and when the module asks
// for its removal.
//
// main() only dispatches: parse the options, resolve the scenario, open the
// outputs, load the module, run, commit the outputs, and map each failure
// to an exit code.
#include <cstdio>
#include <optional>
#include <string>

#include <CLI/CLI.hpp>

#include "addon_tree.h"
#include "held_clock.h"
#include "options.h"
#include "platform/platform.h"
#include "progress.h"
#include "run_outputs.h"
#include "run_session.h"
#include "signal_handling.h"
#include "text_format.h"
#include "standin/crash_guard.h"
#include "standin/host.h"

using namespace sandbox;

namespace {

// Exit codes: 1 for a run that could not be made or written, 2 for a usage
// error found before anything ran; a signal's 128 + its number.
constexpr int kFailure = 1, kUsage = 2;

int complain(int code, const std::string& message) {
    std::fprintf(stderr, "hulkfall-sim: %s\n", validUtf8(message).c_str());
    return code;
}

// Each file output the run did not put in place, and why.
void tellUnwritten(const RunOutputs& outputs, const std::string& why) {
    for (const std::string& fate : outputs.fatesOfUnwritten(why))
        std::fprintf(stderr, "hulkfall-sim: %s\n", validUtf8(fate).c_str());
}

int printText(const std::string& text) {
    std::string error;
    return writeStandardOutput(text, &error) ? 0 : complain(kFailure, error);
}

int printVersion(standin::Host& host, const AddonPaths& paths) {
    LoadedAddon addon;
    std::string error;
    if (!loadAddon(host, paths, &addon, &error)) return complain(kFailure, error);
    return printText(format("hulkfall-sim %s\nmodule %s: date \"%s\", version %d\n", HULKFALL_VERSION,
                            addon.modulePath.string().c_str(), addon.module->ModuleDate(),
                            addon.module->GetModuleVersion()));
}

}  // namespace

int main(int argc, char** argv) {
    platform::prepareProcess();
    installSignalHandling();
    standin::setFaultCleanup(&removeTemporaryFiles);  // a module's crash leaves no temporary file
    Options options;
    CLI::App app("Releases Hulkfall debris in the stand-in host and shows what becomes of it.",
                 "hulkfall-sim");
    declareOptions(app, &options);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        return printText(app.help());
    } catch (const CLI::ParseError& failure) {
        return complain(kUsage, usageMessage(app, failure) + " (see --help)");
    }
    const AddonPaths paths = AddonPaths::at(options.root);

    standin::Host host;
    if (options.version) return printVersion(host, paths);
    std::string error;
    Scenario scenario;
    if (!resolveScenario(options, paths, &scenario, &error)) return complain(kUsage, error);
    RunOutputs outputs;
    switch (outputs.open(options, paths, &error)) {
    case RunOutputs::Opened::Done: break;
    case RunOutputs::Opened::Refused: return complain(kUsage, error);
    case RunOutputs::Opened::Failed: return complain(kFailure, error);
    case RunOutputs::Opened::Interrupted:
        complain(kFailure, error);
        tellUnwritten(outputs, "the run was interrupted");
        return 128 + interruptingSignal();
    }
    // Held, the load clock reads this at its load and moves only by the
    // creation schedule, so that a seed replays the run on any machine.
    const bool held = held_clock::canHold() && !options.wallClock;
    // Lines on the terminal as the run goes are progress enough.
    Progress progress(!options.noProgress,
                      outputs.timelineShown() && !options.quiet && outputs.standard().isTerminal());
    progress.update(RunProgress{});
    LoadedAddon addon;
    {
        std::optional<held_clock::Held> clock;
        if (held) clock.emplace(held_clock::kLoadNanoseconds);
        if (!loadAddon(host, paths, &addon, &error)) return complain(kFailure, error);
    }
    RunSummary summary;
    if (!runSession(host, addon, scenario, options, outputs, held, progress, &summary, &error)) {
        complain(kFailure, error);
        tellUnwritten(outputs, "the run failed");
        return kFailure;
    }
    if (const int signal = interruptingSignal()) {
        if (!outputs.abandon(&error)) complain(kFailure, error);
        tellUnwritten(outputs, "the run was interrupted");
        return 128 + signal;
    }
    if (!outputs.commit(&error)) {
        complain(kFailure, error);
        tellUnwritten(outputs, "another output failed");
        return kFailure;
    }
    warnAfterRun(summary);
    return 0;
}
