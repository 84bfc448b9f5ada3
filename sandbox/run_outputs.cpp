/*
 * Checks and opens the file outputs a run's options ask for, then finishes and puts them in place
 * together with standard output. open refuses before it opens any file: an option naming nothing,
 * a path that is a file the run reads, a second claim on standard output, or paths
 * checkOutputPaths rejects. Only then does it open each output and make its sink, keeping files_,
 * fileSinks_ and fileOptions_ in step by index. commit finishes every output before it publishes
 * any, while abandon finishes standard output alone, and fatesOfUnwritten reads files_ and
 * fileOptions_ side by side to tell what never got published.
 */
#include "run_outputs.h"

#include <filesystem>

#include "page/replay_page.h"
#include "platform/platform.h"
#include "signal_handling.h"

namespace fs = std::filesystem;

namespace sandbox {

// Works in two passes: the first loop only checks and collects, and the second opens, so a refused
// option leaves no file created. When the option is given but empty, scenario is the default
// scenario's path, and otherwise it is the named path; addonInputs is given it so that file joins
// the ones an output may not overwrite.
RunOutputs::Opened RunOutputs::open(const Options& options, const AddonPaths& paths, std::string* error) {
    std::vector<const FileOutput*> requested;
    std::vector<std::string> named;
    bool viewerNeeded = false;
    std::optional<fs::path> scenario;
    if (options.scenarioPath)
        scenario = options.scenarioPath->empty() ? paths.defaultScenario : fs::path(*options.scenarioPath);
    std::vector<std::pair<fs::path, std::string>> read;
    for (auto& [file, what] : addonInputs(paths, scenario)) read.push_back({file, what + " the run reads"});
    for (const fs::path& file : platform::programFiles())
        read.push_back({file, "a file of the running program: its executable or a library it loaded"});
    // A scenario path of "-" was read from standard input, so that file is also off limits for an
    // output.
    if (options.scenarioPath && *options.scenarioPath == "-")
        read.push_back({platform::standardInputFile(), "standard input, which the scenario was read from"});
    for (const FileOutput& output : kFileOutputs) {
        // output.path is a member pointer into Options; an unset optional means the option was not
        // given, and that output is skipped.
        if (!(options.*output.path)) continue;
        const std::string& path = *(options.*output.path);
        if (path.empty()) {
            *error = std::string(output.option) + ": no file named";
            return Opened::Refused;
        }
        // Standard output is exempt from this check and is handled just below instead. Each
        // refusal names the input with its description from read, for example an output path that
        // is the scenario file itself.
        for (const auto& [input, what] : read)
            if (!isStandardOutput(path) && sameFile(path, input.string())) {
                *error = "'" + path + "' is " + what + " (" + output.option + ")";
                return Opened::Refused;
            }
        requested.push_back(&output);
        named.push_back(path);
        // A single output that needs the viewer is enough to require the page parts below.
        viewerNeeded = viewerNeeded || output.needsViewer;
        // Only one thing may own standard output. With --json set the JSON lines already own it,
        // so a file output there is refused; otherwise the timeline gives way, and runSession then
        // prints the seed to standard error instead.
        if (isStandardOutput(path)) {
            if (options.json) {
                *error = "--json and '" + path + "' both want standard output";
                return Opened::Refused;
            }
            timelineShown_ = false;
        }
    }
    if (!checkOutputPaths(named, error)) return Opened::Refused;
    SinkInputs inputs{options.frameRate, {}};
    // The page inlines the viewer the build made; a build without Node.js has none.
    if (viewerNeeded && !readPageParts(paths, &inputs.page, error)) return Opened::Refused;
    for (const FileOutput* output : requested) {
        bool bySystem = false;
        // bySystem tells whether the open failed for a system reason, which gives Failed rather
        // than Refused.
        std::unique_ptr<Output> out = Output::open(*(options.*output->path), error, &bySystem);
        // A failed open while an interrupting signal is pending counts as Interrupted, with the
        // option put before the message. This is tested before the Failed or Refused split.
        if (!out && interruptingSignal() != 0) {
            *error = std::string(output->option) + " " + *error;
            return Opened::Interrupted;
        }
        if (!out) return bySystem ? Opened::Failed : Opened::Refused;
        // Moving the unique_ptr into files_ leaves the Output object where it was, so what
        // makeSink was given still names it.
        fileSinks_.push_back(output->makeSink(*out, inputs));
        files_.push_back(std::move(out));
        // These are pushed in the same order as files_, so fileOptions_[i] names files_[i].
        fileOptions_.push_back(output->option);
    }
    return Opened::Done;
}

// Standard output comes first, then the files in the order open made them.
std::vector<Output*> RunOutputs::all() {
    std::vector<Output*> outputs{standard_.get()};
    for (const auto& file : files_) outputs.push_back(file.get());
    return outputs;
}

bool RunOutputs::anyFailed() const {
    if (standard_->failed()) return true;
    for (const auto& file : files_)
        if (file->failed()) return true;
    return false;
}

bool RunOutputs::commit(std::string* error) {
    // Standard output comes first: its lines up to a failure stay said.
    const std::vector<Output*> outputs = all();
    // Every output is finished before any is published, so a failure while finishing publishes
    // nothing. A failure while publishing leaves the outputs before it published.
    for (Output* output : outputs)
        if (!output->finish()) {
            *error = output->error();
            return false;
        }
    for (Output* output : outputs)
        if (!output->publish()) {
            *error = output->error();
            return false;
        }
    return true;
}

// Skips committed outputs and failed ones, whose failure was already told. For example, with why
// "interrupted", an unpublished output gives its option, the Output's fateUnpublished text and "
// (interrupted)".
std::vector<std::string> RunOutputs::fatesOfUnwritten(const std::string& why) const {
    std::vector<std::string> fates;
    for (std::size_t i = 0; i < files_.size(); ++i)
        if (!files_[i]->committed() && !files_[i]->failed())
            fates.push_back(std::string(fileOptions_[i]) + " " + files_[i]->fateUnpublished() + " (" + why + ")");
    return fates;
}

// Finishes only standard output; the files are neither finished nor published.
bool RunOutputs::abandon(std::string* error) {
    if (standard_->finish()) return true;
    *error = standard_->error();
    return false;
}

// Used where there is no RunOutputs; the result is commit's, with the Output's error text when it
// fails.
bool writeStandardOutput(const std::string& text, std::string* error) {
    std::unique_ptr<Output> out = Output::standardOutput();
    out->write(text);
    if (out->commit()) return true;
    *error = out->error();
    return false;
}

}  // namespace sandbox
