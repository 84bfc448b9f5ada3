/*
 * Draws a one-line report of a run's progress on standard error, only when it is enabled, standard
 * error is a terminal and the timeline is not shown there. update() notes each phase change, then
 * draws after 500 ms and at most every 250 ms, each draw returning to the line's start and erasing
 * it first. Rates and time left count only the work since the current phase began. clear() erases
 * the line, and the eraser sink calls it on a host warning or at the run's end. Both report to
 * setProgressShown whether a line is showing.
 */
#include "progress.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "platform/platform.h"
#include "signal_handling.h"
#include "text_format.h"

namespace sandbox {

namespace {
constexpr auto kFirstDraw = std::chrono::milliseconds(500);  // short runs never show it
constexpr auto kRedraw = std::chrono::milliseconds(250);

double secondsBetween(Progress::Clock::time_point from, Progress::Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// What is left of the work at the rate since the phase began, when there
// is a rate to go by.
std::string timeLeft(double done, double left, double seconds) {
    // With 2 done, 6 left and 4 seconds gone, the estimate is 6 * 4 / 2 = 12 seconds.
    if (done <= 0 || seconds <= 0) return "";
    return ", about " + durationText(left * seconds / done) + " left";
}

int percent(double part, double whole) {
    // With part 1 and whole 3 this gives 33; a part past the whole stays at 100, and a whole of
    // zero counts as done.
    return whole > 0 ? static_cast<int>(std::floor(100 * std::clamp(part / whole, 0.0, 1.0))) : 100;
}
}  // namespace

std::string durationText(double seconds) {
    // 125 seconds gives "2 min 5 s" and 3725 gives "1 h 2 min"; a negative value shows as "0 s".
    const long long whole = std::llround(std::max(seconds, 0.0));
    if (whole < 60) return format("%lld s", whole);
    if (whole < 3600) return format("%lld min %lld s", whole / 60, whole % 60);
    return format("%lld h %lld min", whole / 3600, whole / 60 % 60);
}

Progress::Progress(bool enabled, bool timelineOnTerminal)
    : Progress(Clock::now, enabled && platform::isTerminal(2) && !timelineOnTerminal
                               ? std::function<void(std::string_view)>(platform::writeToStandardError)
                               : nullptr) {}

Progress::Progress(std::function<Clock::time_point()> now, std::function<void(std::string_view)> draw)
    : now_(std::move(now)), draw_(std::move(draw)), phaseStarted_(now_()), nextDraw_(phaseStarted_ + kFirstDraw) {}

void Progress::notePhase(const RunProgress& p, Clock::time_point now) {
    // Only the first report of a phase resets the baselines, so later reports measure from its
    // start.
    if (p.phase == phase_) return;
    phase_ = p.phase;
    phaseStarted_ = now;
    phaseStartSimTime_ = p.simTime;
    phaseStartCreated_ = p.created;
    phaseStartSteps_ = p.steps;
}

std::string Progress::line(const RunProgress& p, Clock::time_point now) const {
    const double seconds = secondsBetween(phaseStarted_, now);
    switch (p.phase) {
    case RunProgress::Phase::Loading:
        return "loading the module";
    case RunProgress::Phase::Creating:
        return format("creating debris: %d of %d (%d%%)", p.created, p.total, percent(p.created, p.total)) +
               timeLeft(p.created - phaseStartCreated_, p.total - p.created, seconds);
    case RunProgress::Phase::Stepping:
        break;
    }
    // A run may end before its time limit, once every debris is gone: the
    // estimate is for the whole limit.
    std::string text =
        format("t = %.2f s of %g s (%d%%)", p.simTime, p.timeLimit, percent(p.simTime, p.timeLimit)) +
        timeLeft(p.simTime - phaseStartSimTime_, p.timeLimit - p.simTime, seconds) +
        format("; %d debris live, %d removed", p.live, p.removed);
    // No steps/s until time has passed and a step has been taken, which also keeps the division
    // off zero.
    if (seconds > 0 && p.steps > phaseStartSteps_)
        text += format("; %.0f steps/s", (p.steps - phaseStartSteps_) / seconds);
    return text;
}

void Progress::update(const RunProgress& progress) {
    if (!draw_) return;
    const Clock::time_point now = now_();
    notePhase(progress, now);
    // The phase is noted even when too soon to draw.
    if (now < nextDraw_) return;
    nextDraw_ = now + kRedraw;
    draw_("\r\033[K" + line(progress, now));
    shown_ = true;
    setProgressShown(true);
}

void Progress::clear() {
    // Also holds when drawing is off: shown_ is never set without draw_.
    if (!shown_) return;
    draw_("\r\033[K");
    shown_ = false;
    setProgressShown(false);
}

namespace {
class ProgressEraser : public RunSink {
public:
    explicit ProgressEraser(Progress& progress) : progress_(progress) {}
    void hostWarning(const HostWarning&) override { progress_.clear(); }
    void runEnded(const RunEnded&) override { progress_.clear(); }

private:
    Progress& progress_;
};
}  // namespace

std::unique_ptr<RunSink> makeProgressEraser(Progress& progress) {
    return std::make_unique<ProgressEraser>(progress);
}

}  // namespace sandbox
