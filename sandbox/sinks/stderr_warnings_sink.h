// The host's warnings on stderr, as they come.
#pragma once

#include <memory>

#include "run_events.h"

namespace sandbox {

std::unique_ptr<RunSink> makeStderrWarnings();

}  // namespace sandbox
