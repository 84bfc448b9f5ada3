/*
 * Keeps the process's signal state in fixed static storage that a signal handler can read without
 * allocating: a table of temporary paths, the first terminating signal, and whether progress holds
 * the terminal line. The first signal is only recorded and the handler kept, so the run can end at
 * its next step; a second removes every registered temporary and exits at once. Paths are
 * registered before their files may be left behind and forgotten once put in place.
 */
#include "signal_handling.h"

#include <csignal>
#include <cstring>

#include "platform/platform.h"

namespace sandbox {
namespace {

constexpr int kMaxTemporaries = 16;
constexpr std::size_t kMaxPathLength = 4096;
// Sixteen slots of at most 4095 characters plus the NUL; a slot whose first byte is NUL is free.
char g_temporaries[kMaxTemporaries][kMaxPathLength];
volatile std::sig_atomic_t g_progressShown = 0;
volatile std::sig_atomic_t g_interruptingSignal = 0;  // the first SIGINT, SIGTERM or SIGHUP

// The first signal asks the run to end at its next step; a second ends the
// program at once.
extern "C" void onTerminatingSignal(int signal) {
    if (g_interruptingSignal == 0) {
        g_interruptingSignal = signal;
        platform::keepCatching(signal, onTerminatingSignal);
        return;
    }
    removeTemporaryFiles();
    if (g_progressShown) platform::writeToStandardError("\n");
    // The exit status carries the signal, e.g. signal 2 exits with 130.
    platform::exitAtOnce(128 + signal);
}

}  // namespace

void installSignalHandling() { platform::catchTerminatingSignals(onTerminatingSignal); }

int interruptingSignal() { return g_interruptingSignal; }

void registerTemporary(const std::string& path) {
    for (auto& slot : g_temporaries)
        if (slot[0] == '\0' && path.size() < kMaxPathLength) {
            std::memcpy(slot, path.c_str(), path.size() + 1);
            return;
        }
}

void forgetTemporary(const std::string& path) {
    for (auto& slot : g_temporaries)
        if (path == slot) slot[0] = '\0';
}

void removeTemporaryFiles() {
    for (auto& slot : g_temporaries)
        if (slot[0] != '\0') platform::removeFile(slot);
}

void setProgressShown(bool shown) { g_progressShown = shown ? 1 : 0; }

}  // namespace sandbox
