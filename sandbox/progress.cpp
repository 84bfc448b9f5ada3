#include "progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define write _write
#else
#include <unistd.h>
#endif

#include "output_file.h"

namespace sandbox {

namespace {
constexpr auto kFirstDraw = std::chrono::milliseconds(500);  // short runs never show it
constexpr auto kRedraw = std::chrono::milliseconds(250);
}  // namespace

Progress::Progress(bool enabled)
    : enabled_(enabled && isatty(2)), started_(Clock::now()), nextDraw_(started_ + kFirstDraw) {}

void Progress::update(double simTime, int liveDebris, long long steps) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (now < nextDraw_) return;
    nextDraw_ = now + kRedraw;
    const double seconds = std::chrono::duration<double>(now - started_).count();
    char line[160];
    const int length = std::snprintf(line, sizeof line, "\r\033[Kt = %.2f s, %d debris live, %.0f steps/s",
                                     simTime, liveDebris, steps / seconds);
    if (length > 0) (void)!write(2, line, static_cast<unsigned>(std::min<int>(length, sizeof line - 1)));
    shown_ = true;
    setProgressShown(true);
}

void Progress::clear() {
    if (!shown_) return;
    (void)!write(2, "\r\033[K", 4);
    shown_ = false;
    setProgressShown(false);
}

}  // namespace sandbox
