// The process's signals, and the temporary files a signal must not leave.
//
// The first SIGINT, SIGTERM or SIGHUP asks the run to end at its next step
// (interruptingSignal() then names it); a second removes every temporary
// file and exits with 128 plus the signal at once. A closed pipe shows as a
// failed write of the output it was rather than killing the program.
#pragma once

#include <string>

namespace sandbox {

void installSignalHandling();
int interruptingSignal();  // 0 until a signal came

// Temporary files not yet put in place, kept where a handler may read them
// without allocating.
void registerTemporary(const std::string& path);
void forgetTemporary(const std::string& path);
// Removes every one, with nothing but the system's unlink: fit for a signal
// handler, and for the crash guard's cleanup.
void removeTemporaryFiles();

// Tells the signal handler that the terminal's current line holds progress.
void setProgressShown(bool shown);

}  // namespace sandbox
