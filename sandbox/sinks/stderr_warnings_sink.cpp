/*
 * Prints each host warning to standard error as it arrives, one line each, its text passed through
 * validUtf8 first.
 */
#include "sinks/stderr_warnings_sink.h"

#include <cstdio>

#include "text_format.h"

namespace sandbox {
namespace {

class StderrWarnings : public RunSink {
public:
    void hostWarning(const HostWarning& warning) override {
        std::fprintf(stderr, "hulkfall-sim: warning: %s\n", validUtf8(warning.text).c_str());
    }
};

}  // namespace

std::unique_ptr<RunSink> makeStderrWarnings() { return std::make_unique<StderrWarnings>(); }

}  // namespace sandbox
