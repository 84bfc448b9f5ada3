// --csv: every sample of every debris, a row each.
#pragma once

#include <memory>

#include "output_file.h"
#include "run_events.h"

namespace sandbox {

std::unique_ptr<RunSink> makeCsv(Output& out);

}  // namespace sandbox
