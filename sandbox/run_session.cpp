/*
 * Runs one scenario with its sinks wired up. It picks the seed, builds the RunStarted record, and
 * lists its own sinks ahead of the file sinks RunOutputs made. It then hands the run engine
 * callbacks for stopping, interruption and progress. The local sinks vector owns its sinks and
 * outlives runScenario, which matters because control holds raw pointers to them.
 */
#include "run_session.h"

#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "held_clock.h"
#include "run_engine.h"
#include "signal_handling.h"
#include "sinks/json_lines_sink.h"
#include "sinks/stderr_warnings_sink.h"
#include "sinks/timeline_sink.h"

namespace sandbox {

bool runSession(standin::Host& host, const LoadedAddon& addon, const Scenario& scenario,
                const Options& options, RunOutputs& outputs, bool clockHeld, Progress& progress,
                RunSummary* summary, std::string* error) {
    // Without --seed a random device supplies one, so each run has a seed to report.
    const unsigned seed = options.seed ? *options.seed : std::random_device{}();
    progress.clear();  // a slow load may have shown it
    // When standard output carries no timeline, the seed goes to standard error so it is still
    // seen.
    if (!outputs.timelineShown()) std::fprintf(stderr, "hulkfall-sim: seed %u\n", seed);
    // The seed chooses where the schedule starts, and so every kick.
    const long firstMs = clockHeld ? 1 + static_cast<long>(seed % 1000) : 1;
    const RunStarted start{HULKFALL_VERSION, seed, addon.modulePath.string(), addon.module->ModuleDate(),
                           addon.module->GetModuleVersion(), scenario, clockHeld, firstMs};
    std::vector<std::unique_ptr<RunSink>> sinks;
    sinks.push_back(makeProgressEraser(progress));
    sinks.push_back(makeStderrWarnings());
    if (outputs.timelineShown())
        sinks.push_back(options.json ? makeJsonLines(outputs.standard(), options.quiet)
                                     : makeTimeline(outputs.standard(), options.quiet));
    RunControl control;
    control.moduleLoadNanoseconds = held_clock::kLoadNanoseconds;
    for (const auto& sink : sinks) control.sinks.push_back(sink.get());
    for (const auto& sink : outputs.fileSinks()) control.sinks.push_back(sink.get());
    // Polled by the engine, so a failed output ends the run early.
    control.stopRequested = [&] { return outputs.anyFailed(); };
    control.interruptRequested = [] { return interruptingSignal() != 0; };
    control.progress = [&](const RunProgress& now) { progress.update(now); };
    const bool ran = runScenario(host, *addon.module, start, control, summary, error);
    // Cleared again after the run, whatever its result, so no progress line is left behind.
    progress.clear();
    return ran;
}

void warnAfterRun(const RunSummary& summary) {
    // The count is set against all outcomes: 3 missed of 5 creations prints "3 of 5".
    if (summary.missedSchedule > 0)
        std::fprintf(stderr,
                     "hulkfall-sim: warning: %d of %d creations may have missed their millisecond on "
                     "the module's clock; their kicks may not replay\n",
                     summary.missedSchedule, static_cast<int>(summary.outcomes.size()));
}

}  // namespace sandbox
