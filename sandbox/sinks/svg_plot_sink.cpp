#include "sinks/svg_plot_sink.h"

#include <algorithm>

#include "sinks/text_format.h"

namespace sandbox {
namespace {

// A debris's samples thinned as they come: when the list is full, every
// other one goes and the stride doubles.
struct Point {
    double time, altitude, speed;
};
struct Thinned {
    static constexpr std::size_t kLimit = 4000;
    std::vector<Point> kept;
    long long stride = 1, seen = 0;
    Point last{};
    void add(const Point& s) {
        last = s;
        if (seen++ % stride != 0) return;
        kept.push_back(s);
        if (kept.size() < kLimit) return;
        for (std::size_t i = 0; i < kept.size() / 2; ++i) kept[i] = kept[2 * i];
        kept.resize(kept.size() / 2);
        stride *= 2;
    }
};

constexpr double kWidth = 800, kPanelHeight = 260, kLeft = 70, kRight = 20;
const char* const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e",
                                "#8c564b", "#e377c2", "#17becf", "#7f7f7f", "#bcbd22"};

class SvgPlot : public RunSink {
public:
    explicit SvgPlot(Output& out) : out_(out) {}
    void sampled(const Sample& s) override {
        const std::size_t index = static_cast<std::size_t>(s.debris);
        if (index >= tracks_.size()) tracks_.resize(index + 1);
        tracks_[index].add({s.time, s.motion.position.y, s.motion.airspeed});
    }
    void runEnded(const RunEnded& ended) override {
        const RunSummary& summary = ended.summary;
        const double height = 2 * kPanelHeight + 30;
        const double endTime = summary.endTime > 0 ? summary.endTime : 1;
        out_.write(format("<svg xmlns='http://www.w3.org/2000/svg' width='%g' height='%g' "
                          "font-family='sans-serif'>\n<rect width='100%%' height='100%%' fill='white'/>\n",
                          kWidth, height));
        panel(summary, "Altitude", "m", [](const Point& p) { return p.altitude; }, 0, endTime);
        panel(summary, "Speed", "m/s", [](const Point& p) { return p.speed; }, kPanelHeight, endTime);
        double legendX = kLeft;
        for (std::size_t i = 0; i < summary.debris.size() && i < 10; ++i, legendX += 75)
            out_.write(format("<text x='%g' y='%g' font-size='12' fill='%s'>%s</text>\n", legendX,
                              height - 8, kColours[i], summary.debris[i].name.c_str()));
        out_.write(format("<text x='%g' y='%g' font-size='12' text-anchor='end'>circles: "
                          "removals</text>\n</svg>\n", kWidth - kRight, height - 8));
    }

private:
    void panel(const RunSummary& summary, const char* title, const char* unit,
               double (*value)(const Point&), double top, double endTime) {
        double highest = 0;
        for (const Thinned& t : tracks_)
            for (const Point& s : t.kept) highest = std::max(highest, value(s));
        if (!(highest > 0)) highest = 1;
        const double plotTop = top + 30, plotHeight = kPanelHeight - 60;
        const double plotWidth = kWidth - kLeft - kRight;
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
            for (const Point& s : track.kept) points += format("%.1f,%.1f ", x(s.time), y(value(s)));
            points += format("%.1f,%.1f", x(track.last.time), y(value(track.last)));
            out_.write(format("<polyline fill='none' stroke='%s' stroke-width='1.5' points='%s'/>\n",
                              colour, points.c_str()));
            const DebrisOutcome& d = summary.debris[i];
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

std::unique_ptr<RunSink> makeSvgPlot(Output& out) { return std::make_unique<SvgPlot>(out); }

}  // namespace sandbox
