/*
 * Turns the run's events into lines of text for people. Each event callback of Timeline formats
 * one line, most of them starting with head's time and padded vessel name, and line passes it
 * through validUtf8 before writing it and ending the line on the Output. runStarted must come
 * first, because it sets the name width that head and the closing table both pad to. In quiet mode
 * the per-event callbacks return at once, runStarted writes only the seed line, and runEnded
 * writes a count line in place of the per-debris table. endText and timeRuleText build the closing
 * lines that both modes write.
 */
#include "sinks/timeline_sink.h"

#include <algorithm>

#include "text_format.h"
#include "standin/call_log.h"

namespace sandbox {
namespace {

using standin::formatNumber;

// Every component gets the same number of decimals: 0 for kick directions and 2 for positions, so
// (1.234, 0, -5) at 2 gives "(1.23, 0.00, -5.00)".
std::string vector3(const VECTOR3& v, int decimals) {
    return format("(%.*f, %.*f, %.*f)", decimals, v.x, decimals, v.y, decimals, v.z);
}

// An absent time prints as "-" so that a table cell is never empty; 3.456 prints as "3.46 s".
std::string timeText(std::optional<double> time) { return time ? format("%.2f s", *time) : "-"; }

// Joins the directions as "T0 to (1, 0, 0), T1 to (0, 1, 0)". An empty list gives a fixed phrase
// rather than nothing.
std::string directionsText(const std::vector<ThrusterDirection>& directions) {
    std::string text;
    for (const ThrusterDirection& d : directions)
        text += (text.empty() ? "" : ", ") + format("T%d to ", d.thruster) + vector3(d.direction, 0);
    return text.empty() ? "no thruster direction" : text;
}

// A mesh the host did not read, shown by a null pointer, is reported by name only. Otherwise its
// counts come from standin::summarize.
std::string meshText(const standin::MeshView& mesh) {
    if (!mesh.mesh) return "\"" + mesh.name + "\": not read";
    const standin::MeshSummary summary = standin::summarize(*mesh.mesh);
    return format("\"%s\": %d groups, %d vertices, %d triangles", mesh.name.c_str(),
                  summary.groups, summary.vertices, summary.triangles);
}

// total counts the debris that have an outcome, meaning those created, and the number left is
// total minus removed. For example, asked 10, created 7 and removed 3 gives "7 of 10 debris
// created, 4 left".
std::string endText(const RunSummary& summary) {
    const int total = static_cast<int>(summary.outcomes.size());
    const std::string steps = format("%lld steps", summary.steps);
    // A run that ended before creating all it was asked for says so.
    const std::string left =
        total < summary.asked ? format("%d of %d debris created, %d left", total, summary.asked,
                                       total - summary.removed)
                              : format("%d of %d debris left", total - summary.removed, total);
    std::string text;
    // AllRemoved returns early, so it never adds the last vessel's name. When total is 0 there,
    // nothing was ever created.
    switch (summary.reason) {
    case EndReason::AllRemoved:
        if (total == 0)
            return format("ended at %.2f s: there was no debris to release (%s)", summary.endTime,
                          steps.c_str());
        return format("ended at %.2f s: every debris removed (%s)", summary.endTime, steps.c_str());
    case EndReason::TimeLimit:
        text = format("ended at the time limit, %.2f s: %s", summary.endTime, left.c_str());
        break;
    case EndReason::Stopped:
        text = format("stopped at %.2f s, as an output failed: %s", summary.endTime, left.c_str());
        break;
    case EndReason::Interrupted:
        text = format("interrupted at %.2f s: %s", summary.endTime, left.c_str());
        break;
    }
    // An empty lastVessel adds nothing to the line.
    if (!summary.lastVessel.empty()) text += ", " + summary.lastVessel + " the last vessel";
    return text + " (" + steps + ")";
}

// Why debris vanish in mid-air: the time rule reads the module's own
// clock, which runs as fast as the debris are many.
std::string timeRuleText(const TimeRuleSeen& seen) {
    return format("the time rule reads the module's clock: the sum of the step lengths handed to all its "
                  "debris (clbkPostStep), not simulated time; it stood at %s s when the first debris asked "
                  "by it, at %.2f s simulated (step %lld)",
                  formatNumber(seen.postStepLengthSum).c_str(), seen.time, seen.steps);
}


// A RunSink that writes to the Output it is given, which must outlive it. The only state it
// carries from one event to the next is nameWidth_.
class Timeline : public RunSink {
public:
    Timeline(Output& out, bool quiet) : out_(out), quiet_(quiet) {}

    void runStarted(const RunStarted& run) override {
        const Scenario& s = run.scenario;
        // Names are "debris" and a number: as wide as the last one's, at least 9.
        nameWidth_ = std::max<int>(9, static_cast<int>(format("debris%d", s.debrisCount()).size()));
        line(format("seed %u (replay this run with --seed %u)", run.seed, run.seed));
        // In quiet mode nothing follows the seed line.
        if (quiet_) return;
        line(format("module %s: date \"%s\", version %d", run.modulePath.c_str(),
                    run.moduleDate.c_str(), run.moduleVersion));
        std::string others;
        for (const PlainVessel& v : s.vessels) others += (others.empty() ? "" : ", ") + v.name;
        line(format("scenario %s: %d debris, %s; step %g s, time limit %g s; creations from %ld ms "
                    "after load, %d ms apart, on the module's clock %s",
                    s.source.c_str(), s.debrisCount(),
                    others.empty() ? "no other vessel" : ("beside " + others).c_str(),
                    s.stepLength, s.timeLimit, run.firstScheduledMs, s.spacingMs,
                    run.moduleClockHeld ? "as the sandbox holds it" : "as it runs (--wall-clock)"));
        line("");
    }

    void vesselCreated(const VesselCreated& e) override {
        if (quiet_) return;
        // A creation with no scheduled time happened during the run. onSchedule false marks one
        // that was scheduled but missed its time.
        std::string clock = !e.scheduledMs ? std::string("during the run")
                                              : format("at %ld ms on the module's clock", *e.scheduledMs);
        if (!e.onSchedule) clock += " (missed: its kick may not replay)";
        line(head(e.time, e.vessel) + "created at " + vector3(e.position, 2) + ", " + clock +
             "; the module set " + directionsText(e.directions));
        // The meshes are listed only once, with the debris at index 0.
        if (e.debrisIndex == 0)
            for (const standin::MeshView& mesh : e.setup.meshes) line("mesh " + meshText(mesh));
    }

    void groundContact(const GroundContact& e) override {
        if (quiet_) return;
        line(head(e.time, e.vessel) + "touches the ground at " + vector3(e.position, 2) +
             format(": %.2f m/s before contact, %.2f m/s after", e.impactSpeed, e.speedAfter));
    }

    void removalRequested(const RemovalRequested& e) override {
        if (quiet_) return;
        // Each reason reports what the host answered just before the request: airspeed for the
        // rest rule and the vessel count for the time rule.
        switch (e.reason) {
        case RemovalReason::Rest:
            line(head(e.time, e.vessel) + "asks to be removed right after the host answered airspeed " +
                 formatNumber(e.answers.airspeed) + " m/s (rest rule)");
            break;
        case RemovalReason::Time:
            line(head(e.time, e.vessel) +
                 format("asks to be removed right after the host answered %u vessels "
                        "(time rule); clbkPostStep has been handed ",
                        e.answers.vesselCount) +
                 formatNumber(e.postStepLengthSum) + " s in all");
            break;
        case RemovalReason::Unknown:
            line(head(e.time, e.vessel) + "asks to be removed, with no query answered before it");
            break;
        }
    }

    void vesselRemoved(const VesselRemoved& e) override {
        if (quiet_) return;
        line(head(e.time, e.vessel) + "removed by the host (ovcExit)");
    }

    void runEnded(const RunEnded& ended) override {
        const RunSummary& summary = ended.summary;
        if (quiet_) {
            // Only debris that asked for removal are counted by rule. Each bool comparison adds 0
            // or 1.
            int rest = 0, time = 0;
            for (const DebrisOutcome& d : summary.outcomes) {
                if (!d.removalRequested) continue;
                rest += d.reason == RemovalReason::Rest;
                time += d.reason == RemovalReason::Time;
            }
            const int total = static_cast<int>(summary.outcomes.size());
            line(format("%d debris created, %d removed (%d by the rest rule, %d by the time rule), "
                        "%d left",
                        total, summary.removed, rest, time, total - summary.removed));
            line(endText(summary));
            if (summary.firstTimeRule) line(timeRuleText(*summary.firstTimeRule));
            return;
        }
        line("");
        // The header and the rows share one pattern, so the columns line up. The first column is
        // padded to the nameWidth_ that runStarted set.
        line(format("%-*s  %-22s  %-22s  %-13s  %-11s  %-4s  %s", nameWidth_, "debris", "kick",
                    "released at", "first contact", "removed", "rule", "last position"));
        for (const DebrisOutcome& d : summary.outcomes)
            line(format("%-*s  %-22s  %-22s  %-13s  %-11s  %-4s  %s", nameWidth_, d.name.c_str(),
                        d.directionCount == 0
                            ? "-"
                            : vector3(summary.directions[d.firstDirection].direction, 0).c_str(),
                        vector3(d.released, 2).c_str(), timeText(d.firstContact).c_str(),
                        timeText(d.removedAt).c_str(),
                        d.removalRequested ? ruleName(d.reason) : "-",
                        vector3(d.lastPosition, 2).c_str()));
        line("");
        line(endText(summary));
        if (summary.firstTimeRule) line(timeRuleText(*summary.firstTimeRule));
    }

private:
    // The time is right-aligned in 9 columns with 3 decimals, and the name is padded to
    // nameWidth_. The precision of vessel.size() prints exactly the view's bytes, since the view
    // need not end in a null. For example, 12.5 and "debris3" give "   12.500 s  debris3   ".
    std::string head(double time, std::string_view vessel) const {
        return format("%9.3f s  %-*.*s ", time, nameWidth_, static_cast<int>(vessel.size()),
                      vessel.data());
    }
    // Every line goes through validUtf8, so names from outside cannot put malformed UTF-8 into the
    // output.
    void line(const std::string& text) {
        out_.write(validUtf8(text));
        out_.endLine();
    }
    Output& out_;
    bool quiet_;
    // Stays 9 until runStarted sets it.
    int nameWidth_ = 9;
};

}  // namespace

std::unique_ptr<RunSink> makeTimeline(Output& out, bool quiet) {
    return std::make_unique<Timeline>(out, quiet);
}

}  // namespace sandbox
