// Where a run stands: what the engine tells the progress line.
#pragma once

namespace sandbox {

struct RunProgress {
    enum class Phase { Loading, Creating, Stepping };
    Phase phase = Phase::Loading;
    int created = 0, total = 0;  // debris
    double simTime = 0, timeLimit = 0;
    int live = 0, removed = 0;
    long long steps = 0;
};

}  // namespace sandbox
