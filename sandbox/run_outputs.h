// The outputs a run writes, as the options ask: standard output, which the
// timeline or the JSON lines take unless a file output does, and each file
// with its sink. All are checked and opened before anything runs, and none
// is put in place until every one is whole.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "addon_tree.h"
#include "options.h"
#include "output_file.h"
#include "run_events.h"

namespace sandbox {

class RunOutputs {
public:
    // Refused, with a message, for an output the sandbox's rules forbid (a
    // directory, two outputs on one file, a file the run reads); Failed for
    // one the system will not let it write (Permission denied, no such
    // folder), as the shell would fail; Interrupted when a signal came while
    // a FIFO waited for its reader.
    enum class Opened { Done, Refused, Failed, Interrupted };
    Opened open(const Options& options, const AddonPaths& paths, std::string* error);

    Output& standard() { return *standard_; }
    // Whether standard output shows the timeline (or the JSON lines).
    bool timelineShown() const { return timelineShown_; }
    const std::vector<std::unique_ptr<RunSink>>& fileSinks() const { return fileSinks_; }
    // True once any output failed: the run has nowhere left to go.
    bool anyFailed() const;

    // Every output finished, then each put in place; false, with the first
    // failure in *error, when one could not be.
    bool commit(std::string* error);
    // After an interrupted run: what was said on standard output stays
    // said, and no file takes the unfinished run.
    bool abandon(std::string* error);
    // After a run that was interrupted or failed: a line for each file
    // output not put in place ("--csv a.csv was not written; ..."), and
    // why, but for the one whose failure was already told.
    std::vector<std::string> fatesOfUnwritten(const std::string& why) const;

private:
    std::vector<Output*> all();

    std::unique_ptr<Output> standard_ = Output::standardOutput();
    bool timelineShown_ = true;
    std::vector<std::unique_ptr<Output>> files_;
    std::vector<const char*> fileOptions_;  // each file output's option, as files_
    std::vector<std::unique_ptr<RunSink>> fileSinks_;
};

// Writes text to standard output: help, the version.
bool writeStandardOutput(const std::string& text, std::string* error);

}  // namespace sandbox
