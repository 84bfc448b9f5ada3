/*
 * Turns a run into four kinds of output, each a RunListener that writes to an Output it holds by
 * reference and gets its text from format. Timeline, JsonLines and Csv write as calls arrive:
 * begin writes a header, then event or sample writes lines. SvgPlot instead keeps thinned samples
 * for each debris and writes the whole drawing in end, when the run's length and the removals are
 * known. The factories at the bottom are the only way out of this file.
 */
#include "report.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include <nlohmann/json.hpp>

#include "call_log.h"
#include "run_json.h"

namespace sandbox {

// Measures first with a null buffer, then writes. The va_list is copied because the first
// vsnprintf uses up the original. The second call is given size()+1 bytes because vsnprintf always
// writes a terminating NUL, which lands in the slot std::string keeps after its last character. A
// negative length, which vsnprintf returns on an encoding error, gives an empty string.
std::string format(const char* pattern, ...) {
    va_list arguments;
    va_start(arguments, pattern);
    va_list again;
    va_copy(again, arguments);
    const int length = std::vsnprintf(nullptr, 0, pattern, arguments);
    va_end(arguments);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, pattern, again);
    va_end(again);
    return text;
}

namespace {

using nlohmann::json;
using standin::formatNumber;

// Positions are written with decimals 2 and thruster directions with 0, so (1.234, -0.5, 2)
// becomes "(1.23, -0.50, 2.00)" or "(1, -0, 2)".
std::string vector3(const VECTOR3& v, int decimals) {
    return format("(%.*f, %.*f, %.*f)", decimals, v.x, decimals, v.y, decimals, v.z);
}

// A negative time means the thing never happened, as with a debris never removed, and shows as
// "-".
std::string timeText(double time) { return time < 0 ? "-" : format("%.2f s", time); }

// Lists every direction the module set, as in "T0 to (0, 1, 0), T2 to (1, 0, 0)". An empty list
// gets its own wording so the created line never ends in nothing.
std::string directionsText(const std::vector<ThrusterDirection>& directions) {
    std::string text;
    for (const ThrusterDirection& d : directions)
        text += (text.empty() ? "" : ", ") + format("T%d to ", d.thruster) + vector3(d.direction, 0);
    return text.empty() ? "no thruster direction" : text;
}

std::string meshText(const MeshInfo& mesh) {
    if (!mesh.summary.read) return "\"" + mesh.name + "\": not read";
    return format("\"%s\": %d groups, %d vertices, %d triangles", mesh.name.c_str(),
                  mesh.summary.groups, mesh.summary.vertices, mesh.summary.triangles);
}

// AllRemoved returns at once, so the last vessel is named only when the run ended with debris
// left. For example: "ended at the time limit, 12.00 s: 2 of 5 debris left, X the last vessel
// (1200 steps)".
std::string endText(const RunSummary& summary) {
    const int total = static_cast<int>(summary.debris.size());
    const std::string steps = format("%lld steps", summary.steps);
    std::string text;
    switch (summary.reason) {
    case EndReason::AllRemoved:
        return format("ended at %.2f s: every debris removed (%s)", summary.endTime, steps.c_str());
    case EndReason::TimeLimit:
        text = format("ended at the time limit, %.2f s: %d of %d debris left", summary.endTime,
                      total - summary.removed, total);
        break;
    case EndReason::Stopped:
        text = format("stopped at %.2f s: %d of %d debris left", summary.endTime,
                      total - summary.removed, total);
        break;
    }
    if (!summary.lastVessel.empty()) text += ", " + summary.lastVessel + " the last vessel";
    return text + " (" + steps + ")";
}

class Timeline : public RunListener {
public:
    Timeline(Output& out, const RunHeader& header) : out_(out), header_(header) {}

    // The seed comes first and is given as a --seed option, so the run can be replayed from the
    // first line of the timeline alone.
    void begin() override {
        const Scenario& s = *header_.scenario;
        line(format("seed %u (replay this run with --seed %u)", header_.seed, header_.seed));
        line(format("module %s: date \"%s\", version %d", header_.modulePath.c_str(),
                    header_.moduleDate.c_str(), header_.moduleVersion));
        std::string others;
        for (const PlainVessel& v : s.vessels) others += (others.empty() ? "" : ", ") + v.name;
        line(format("scenario %s: %d debris, %s; step %g s, time limit %g s; creations from 1 ms "
                    "after load, %d ms apart",
                    s.source.c_str(), s.debrisCount(),
                    others.empty() ? "no other vessel" : ("beside " + others).c_str(),
                    s.stepLength, s.timeLimit, s.spacingMs));
        line("");
    }

    // Each line starts with the time padded to 9 characters with 3 decimals and the name padded to
    // 9, so the lines of all debris line up in columns.
    void event(const Event& e, const DebrisReport& d) override {
        const std::string head = format("%9.3f s  %-9s ", e.time, d.name.c_str());
        switch (e.kind) {
        case EventKind::Created: {
            // A negative scheduledMs marks a creation made during the run rather than at a
            // millisecond on the module's clock. A creation that missed its millisecond is
            // flagged, because its kick may differ on a replay.
            std::string clock = e.scheduledMs < 0 ? std::string("during the run")
                                                  : format("at %ld ms on the module's clock", e.scheduledMs);
            if (!e.onSchedule) clock += " (missed: its kick may not replay)";
            line(head + "created at " + vector3(e.position, 2) + ", " + clock + "; the module set " +
                 directionsText(e.directions));
            // Mesh details are printed only with the first debris (index 0), so they appear once
            // per run.
            if (e.debris == 0)
                for (const MeshInfo& mesh : e.meshes) line("mesh " + meshText(mesh));
            break;
        }
        case EventKind::GroundContact:
            line(head + "touches the ground at " + vector3(e.position, 2) +
                 format(": %.2f m/s before contact, %.2f m/s after", e.impactSpeed, e.speedAfter));
            break;
        case EventKind::RemovalRequested:
            // Each removal request is tied to the last query the host answered before it. That
            // answer (airspeed, or vessel count with the summed step lengths) is the evidence for
            // which rule fired.
            switch (e.reason) {
            case RemovalReason::AfterAirspeed:
                line(head + "asks to be removed right after the host answered airspeed " +
                     formatNumber(e.answers.airspeed) + " m/s (rest rule)");
                break;
            case RemovalReason::AfterVesselCount:
                line(head + format("asks to be removed right after the host answered %u vessels "
                                   "(time rule); clbkPostStep has been handed ",
                                   e.answers.vesselCount) +
                     formatNumber(e.postStepLengthSum) + " s in all");
                break;
            case RemovalReason::Unknown:
                line(head + "asks to be removed, with no query answered before it");
                break;
            }
            break;
        case EventKind::Removed:
            line(head + "removed by the host (ovcExit)");
            break;
        }
    }

    // The header row and the data rows share one pattern of widths, so the columns line up. The
    // kick column shows the first direction set for the debris, found at firstDirection in
    // summary.directions, or "-" when there is none.
    void end(const RunSummary& summary) override {
        line("");
        line(format("%-9s  %-22s  %-22s  %-13s  %-11s  %-4s  %s", "debris", "kick", "released at",
                    "first contact", "removed", "rule", "last position"));
        for (const DebrisReport& d : summary.debris)
            line(format("%-9s  %-22s  %-22s  %-13s  %-11s  %-4s  %s", d.name.c_str(),
                        d.directionCount == 0
                            ? "-"
                            : vector3(summary.directions[d.firstDirection].direction, 0).c_str(),
                        vector3(d.released, 2).c_str(), timeText(d.firstContact).c_str(),
                        timeText(d.removedAt).c_str(),
                        d.removalRequested ? ruleName(d.reason) : "-",
                        vector3(d.lastPosition, 2).c_str()));
        line("");
        line(endText(summary));
    }

private:
    void line(const std::string& text) {
        out_.write(text);
        out_.endLine();
    }
    Output& out_;
    RunHeader header_;
};

class JsonLines : public RunListener {
public:
    JsonLines(Output& out, const RunHeader& header) : out_(out), header_(header) {}

    void begin() override { emit(runJson(header_)); }
    void event(const Event& e, const DebrisReport& d) override { emit(eventJson(e, d)); }
    void end(const RunSummary& summary) override {
        for (const DebrisReport& d : summary.debris) emit(debrisSummaryJson(summary, d));
        emit(endJson(summary));
    }

private:
    // dump() with no indent gives a single line, so each object stays on exactly one line of
    // output.
    void emit(const json& object) {
        out_.write(object.dump());
        out_.endLine();
    }
    Output& out_;
    RunHeader header_;
};

class Csv : public RunListener {
public:
    explicit Csv(Output& out) : out_(out) {}
    void begin() override {
        // The y coordinate is written under the heading altitude_m. The %.9g in sample keeps nine
        // significant digits, so the values survive a round trip through text with little loss.
        out_.write("time_s,vessel,x_m,altitude_m,z_m,speed_m_s");
        out_.endLine();
    }
    void sample(const Sample& s, const DebrisReport& d) override {
        out_.write(format("%.9g,%s,%.9g,%.9g,%.9g,%.9g", s.time, d.name.c_str(), s.position.x,
                          s.position.y, s.position.z, s.speed));
        out_.endLine();
    }

private:
    Output& out_;
};

// A debris's samples thinned as they come: when the list is full, every
// other one goes and the stride doubles.
struct Thinned {
    static constexpr std::size_t kLimit = 4000;
    std::vector<Sample> kept;
    long long stride = 1, seen = 0;
    // Holds the newest sample whether or not it was kept, so that each line in the drawing reaches
    // the end of its track.
    Sample last{};
    void add(const Sample& s) {
        last = s;
        if (seen++ % stride != 0) return;
        kept.push_back(s);
        if (kept.size() < kLimit) return;
        for (std::size_t i = 0; i < kept.size() / 2; ++i) kept[i] = kept[2 * i];
        kept.resize(kept.size() / 2);
        stride *= 2;
    }
};

// Two panels of 260 each, plus 30 at the bottom for the legend, make a drawing 550 high. The plot
// area inside each panel is 710 wide.
constexpr double kWidth = 800, kPanelHeight = 260, kLeft = 70, kRight = 20;
// Ten colours: the legend names only the first ten debris, while lines past ten reuse the colours
// modulo 10.
const char* const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e",
                                "#8c564b", "#e377c2", "#17becf", "#7f7f7f", "#bcbd22"};

class SvgPlot : public RunListener {
public:
    explicit SvgPlot(Output& out) : out_(out) {}
    // Tracks are indexed by the debris number in the sample, growing on first sight, so samples
    // may arrive in any debris order.
    void sample(const Sample& s, const DebrisReport&) override {
        const std::size_t index = static_cast<std::size_t>(s.debris);
        if (index >= tracks_.size()) tracks_.resize(index + 1);
        tracks_[index].add(s);
    }
    void end(const RunSummary& summary) override {
        const double height = 2 * kPanelHeight + 30;
        // A run that ended at time 0 is drawn as if it lasted 1 s, so the x mapping never divides
        // by zero.
        const double endTime = summary.endTime > 0 ? summary.endTime : 1;
        out_.write(format("<svg xmlns='http://www.w3.org/2000/svg' width='%g' height='%g' "
                          "font-family='sans-serif'>\n<rect width='100%%' height='100%%' fill='white'/>\n",
                          kWidth, height));
        panel(summary, "Altitude", "m", [](const Sample& s) { return s.position.y; }, 0, endTime);
        panel(summary, "Speed", "m/s", [](const Sample& s) { return s.speed; }, kPanelHeight, endTime);
        double legendX = kLeft;
        for (std::size_t i = 0; i < summary.debris.size() && i < 10; ++i, legendX += 75)
            out_.write(format("<text x='%g' y='%g' font-size='12' fill='%s'>%s</text>\n", legendX,
                              height - 8, kColours[i], summary.debris[i].name.c_str()));
        out_.write(format("<text x='%g' y='%g' font-size='12' text-anchor='end'>circles: "
                          "removals</text>\n</svg>\n", kWidth - kRight, height - 8));
    }

private:
    void panel(const RunSummary& summary, const char* title, const char* unit,
               double (*value)(const Sample&), double top, double endTime) {
        // The scale runs from 0 up to the largest value kept in any track. With no positive value,
        // it falls back to 1 so that y never divides by zero.
        double highest = 0;
        for (const Thinned& t : tracks_)
            for (const Sample& s : t.kept) highest = std::max(highest, value(s));
        if (!(highest > 0)) highest = 1;
        const double plotTop = top + 30, plotHeight = kPanelHeight - 60;
        const double plotWidth = kWidth - kLeft - kRight;
        // Maps time 0..endTime onto the plot's x range and value 0..highest onto the y range, from
        // the bottom up. For the altitude panel, plotTop is 30 and plotHeight 200, so a value of
        // highest/2 lands at y 130.
        auto x = [&](double t) { return kLeft + plotWidth * t / endTime; };
        auto y = [&](double v) { return plotTop + plotHeight * (1 - v / highest); };
        out_.write(format("<text x='%g' y='%g' font-size='14'>%s (%s)</text>\n"
                          "<rect x='%g' y='%g' width='%g' height='%g' fill='none' stroke='#999'/>\n"
                          "<text x='%g' y='%g' font-size='11' text-anchor='end'>%.3g</text>\n"
                          "<text x='%g' y='%g' font-size='11' text-anchor='end'>0</text>\n"
                          "<text x='%g' y='%g' font-size='11'>0 s</text>\n"
                          "<text x='%g' y='%g' font-size='11' text-anchor='end'>%.3g s</text>\n",
                          kLeft, top + 18, title, unit, kLeft, plotTop, plotWidth, plotHeight,
                          kLeft - 5, plotTop + 10, highest, kLeft - 5, plotTop + plotHeight, kLeft,
                          plotTop + plotHeight + 15, kLeft + plotWidth, plotTop + plotHeight + 15,
                          endTime));
        for (std::size_t i = 0; i < tracks_.size() && i < summary.debris.size(); ++i) {
            const Thinned& track = tracks_[i];
            if (track.kept.empty()) continue;
            const char* colour = kColours[i % (sizeof kColours / sizeof *kColours)];
            std::string points;
            for (const Sample& s : track.kept) points += format("%.1f,%.1f ", x(s.time), y(value(s)));
            points += format("%.1f,%.1f", x(track.last.time), y(value(track.last)));
            out_.write(format("<polyline fill='none' stroke='%s' stroke-width='1.5' points='%s'/>\n",
                              colour, points.c_str()));
            const DebrisReport& d = summary.debris[i];
            // The removal circle sits at the removal time, at the height of the track's last
            // sample.
            if (d.removedAt >= 0)
                out_.write(format("<circle cx='%.1f' cy='%.1f' r='4' fill='none' stroke='%s'>"
                                  "<title>%s removed at %.2f s (%s rule)</title></circle>\n",
                                  x(d.removedAt), y(value(track.last)), colour, d.name.c_str(),
                                  d.removedAt, ruleName(d.reason)));
        }
    }

    Output& out_;
    std::vector<Thinned> tracks_;
};

}  // namespace

// Each factory hides its class behind RunListener. The returned listener holds the Output by
// reference, so the Output must outlive it.
std::unique_ptr<RunListener> makeTimeline(Output& out, const RunHeader& header) {
    return std::make_unique<Timeline>(out, header);
}
std::unique_ptr<RunListener> makeJsonLines(Output& out, const RunHeader& header) {
    return std::make_unique<JsonLines>(out, header);
}
std::unique_ptr<RunListener> makeCsv(Output& out) { return std::make_unique<Csv>(out); }
std::unique_ptr<RunListener> makeSvgPlot(Output& out) { return std::make_unique<SvgPlot>(out); }

}  // namespace sandbox
