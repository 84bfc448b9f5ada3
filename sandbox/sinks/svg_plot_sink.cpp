/*
 * Draws altitude and speed over time as an SVG of two stacked panels and a legend, all written
 * when the run ends. Samples are gathered as they arrive: with at most twelve debris each keeps
 * its own thinned line, and with more, each time step is reduced to its least, median and most
 * values, thinned as one band. runEnded closes the last step, chooses the time span from the last
 * movement and removals, and draws each panel, with axisTicks choosing round tick values.
 */
#include "sinks/svg_plot_sink.h"

#include <algorithm>
#include <cmath>

#include "text_format.h"

namespace sandbox {

// Steps are 1, 2, 5 or 10 times a power of ten, the first at least the rough spacing; e.g. 0 to
// 730 with most 6 gives rough 146, power 100, step 200, and ticks 0, 200, 400, 600, 800.
std::vector<double> axisTicks(double low, double high, int most) {
    // An empty or reversed range, or a NaN, is widened to one unit.
    if (!(high > low)) high = low + 1;
    const double rough = (high - low) / std::max(most - 1, 1);
    const double power = std::pow(10, std::floor(std::log10(rough)));
    double step = power;
    for (const double factor : {1.0, 2.0, 5.0, 10.0})
        if ((step = factor * power) >= rough) break;
    std::vector<double> ticks;
    // The bound high + step * 0.999 admits one tick at or past high, with slack for rounding, so
    // the last tick covers the range.
    for (double k = std::floor(low / step); k * step < high + step * 0.999; ++k) ticks.push_back(k * step);
    return ticks;
}

namespace {

constexpr std::size_t kMostLines = 12;

// Values over time thinned as they come: when the list is full, every
// other one goes and the stride doubles.
template <typename Point>
struct Thinned {
    static constexpr std::size_t kLimit = 4000;
    std::vector<Point> kept;
    long long stride = 1, seen = 0;
    Point last{};
    void add(const Point& p) {
        last = p;
        // Only every stride-th point is kept, counted from the first; last is updated for every
        // point.
        if (seen++ % stride != 0) return;
        kept.push_back(p);
        if (kept.size() < kLimit) return;
        // Keeping points 0, 2, 4 and doubling the stride leaves them evenly spaced: after 4000
        // points at stride 1, 2000 remain, and then every second point is kept.
        for (std::size_t i = 0; i < kept.size() / 2; ++i) kept[i] = kept[2 * i];
        kept.resize(kept.size() / 2);
        stride *= 2;
    }
    // Every kept point, and the last one heard.
    template <typename Visit>
    void each(Visit&& visit) const {
        for (const Point& p : kept) visit(p);
        // The last point heard is drawn after the kept ones, even if kept too, so a line always
        // reaches its latest value.
        if (seen > 0) visit(last);
    }
};

// A quantity plotted: its name, unit, and where it sits in a sample.
struct Quantity {
    const char* title;
    const char* unit;
    int slot;  // 0 altitude, 1 speed
};
constexpr Quantity kQuantities[] = {{"Altitude", "m", 0}, {"Speed", "m/s", 1}};

struct LinePoint {
    double time;
    double value[2];
};
// The least, the median and the most of each quantity at one moment.
struct SpreadPoint {
    double time;
    double least[2], median[2], most[2];
};

constexpr double kWidth = 800, kPanelHeight = 250, kLeft = 70, kRight = 20, kLegendRow = 18;
const char* const kColours[] = {"#1f77b4", "#d62728", "#2ca02c", "#9467bd", "#ff7f0e", "#8c564b",
                                "#e377c2", "#17becf", "#7f7f7f", "#bcbd22", "#393b79", "#637939"};

// Values within 1e-12 of zero print as 0, so products of floating steps do not label an axis with
// a tiny nonzero number.
std::string label(double value) { return format("%g", std::abs(value) < 1e-12 ? 0.0 : value); }

class SvgPlot : public RunSink {
public:
    explicit SvgPlot(Output& out) : out_(out) {}

    // More than kMostLines debris switch to the band, as there are twelve colours.
    void runStarted(const RunStarted& run) override { spread_ = run.scenario.debrisCount() > int(kMostLines); }

    bool hearsSamplesAt(double) const override { return true; }
    void sampled(const Sample& s) override {
        const double speed = s.motion.airspeed, altitude = s.motion.position.y;
        // Movement the eye would see; a debris at rest creeps by nanometres.
        if (speed > 1e-3) lastMotion_ = std::max(lastMotion_, s.time);
        if (spread_) {
            // A new time closes the previous step's spread; this counts on the samples of one step
            // arriving together.
            if (s.time != stepTime_) closeStep();
            stepTime_ = s.time;
            values_[0].push_back(altitude);
            values_[1].push_back(speed);
            return;
        }
        const std::size_t index = static_cast<std::size_t>(s.debrisIndex);
        // Lines are indexed by debrisIndex and grow as higher indices appear.
        if (index >= lines_.size()) lines_.resize(index + 1);
        lines_[index].add({s.time, {altitude, speed}});
    }

    void runEnded(const RunEnded& ended) override {
        closeStep();
        const RunSummary& summary = ended.summary;
        // The time axis spans the motion: to the last movement or removal,
        // not beyond the run's end, with a margin.
        double lastRemoval = 0;
        for (const DebrisOutcome& d : summary.outcomes) lastRemoval = std::max(lastRemoval, d.removedAt.value_or(0));
        double span = std::min(std::max(lastMotion_, lastRemoval), summary.endTime);
        // e.g. last motion at 40 s within a 100 s run gives a 42 s axis; with no motion or removal
        // the axis spans the run's end, at least 1 s.
        span = span > 0 ? span * 1.05 : std::max(summary.endTime, 1.0);

        const std::size_t names = spread_ ? 0 : std::min(summary.outcomes.size(), kMostLines);
        // Names sit 95 px apart: (800 - 70 - 20) / 95 gives 7 per row, so twelve names take two
        // rows plus the caption's row.
        const int perRow = static_cast<int>((kWidth - kLeft - kRight) / 95);
        const int legendRows = 1 + static_cast<int>((names + perRow - 1) / perRow);
        const double height = 2 * kPanelHeight + legendRows * kLegendRow + 16;
        out_.write(format("<svg xmlns='http://www.w3.org/2000/svg' width='%g' height='%g' "
                          "font-family='sans-serif'>\n<rect width='100%%' height='100%%' fill='white'/>\n",
                          kWidth, height));
        // Each panel sits by its place in kQuantities: altitude at the top, speed 250 below.
        for (const Quantity& q : kQuantities) panel(summary, q, (&q - kQuantities) * kPanelHeight, span);

        // The legend: its own rows under the panels, clear of the data.
        double y = 2 * kPanelHeight + kLegendRow;
        for (std::size_t i = 0; i < names; ++i) {
            const double x = kLeft + (i % perRow) * 95;
            if (i > 0 && i % perRow == 0) y += kLegendRow;
            out_.write(format("<text x='%g' y='%g' font-size='12' fill='%s'>%s</text>\n", x, y, kColours[i],
                              summary.outcomes[i].name.c_str()));
        }
        // The caption goes on the row after the last names.
        if (names > 0) y += kLegendRow;
        out_.write(format("<text x='%g' y='%g' font-size='12'>%s</text>\n</svg>\n", kLeft, y,
                          spread_ ? format("the %zu debris: the band from the least to the most of those "
                                           "live at each step, the line their median",
                                           summary.outcomes.size())
                                        .c_str()
                                  : "circles: removals"));
    }

private:
    // Runs before each new step and at the end; with no values held it does nothing.
    void closeStep() {
        if (values_[0].empty()) return;
        SpreadPoint point{stepTime_, {}, {}, {}};
        for (int q = 0; q < 2; ++q) {
            std::vector<double>& v = values_[q];
            // For an even count the upper middle is taken, e.g. the third smallest of four.
            const auto middle = v.begin() + v.size() / 2;
            std::nth_element(v.begin(), middle, v.end());
            point.median[q] = *middle;
            const auto [least, most] = std::minmax_element(v.begin(), v.end());
            point.least[q] = *least, point.most[q] = *most;
            v.clear();
        }
        spreadPoints_.add(point);
    }

    void panel(const RunSummary& summary, const Quantity& q, double top, double span) {
        // The y axis runs from 0 to the highest value, or 0 to 1 when nothing rises above 0.
        double highest = 0;
        if (spread_)
            spreadPoints_.each([&](const SpreadPoint& p) { highest = std::max(highest, p.most[q.slot]); });
        else
            for (const auto& line : lines_)
                line.each([&](const LinePoint& p) { highest = std::max(highest, p.value[q.slot]); });
        const std::vector<double> yTicks = axisTicks(0, highest > 0 ? highest : 1, 6);
        const std::vector<double> xTicks = axisTicks(0, span, 9);
        // yTop is the last tick, never below the highest value, so y maps 0 to the plot's bottom
        // and yTop to its top.
        const double yTop = yTicks.back(), plotTop = top + 30, plotHeight = kPanelHeight - 70;
        const double plotWidth = kWidth - kLeft - kRight;
        // Times past the span are held at the right edge.
        auto x = [&](double t) { return kLeft + plotWidth * std::min(t, span) / span; };
        auto y = [&](double v) { return plotTop + plotHeight * (1 - v / yTop); };

        out_.write(format("<text x='%g' y='%g' font-size='14'>%s (%s)</text>\n", kLeft, top + 18, q.title, q.unit));
        for (const double tick : yTicks)
            out_.write(format("<line x1='%g' x2='%g' y1='%.1f' y2='%.1f' stroke='#e4e4e4'/>"
                              "<text x='%g' y='%.1f' font-size='11' text-anchor='end'>%s</text>\n",
                              kLeft, kLeft + plotWidth, y(tick), y(tick), kLeft - 5, y(tick) + 4, label(tick).c_str()));
        for (const double tick : xTicks) {
            // axisTicks may go past the span; those ticks are dropped.
            if (tick > span + 1e-12) continue;
            out_.write(format("<line x1='%.1f' x2='%.1f' y1='%g' y2='%g' stroke='#e4e4e4'/>"
                              "<text x='%.1f' y='%g' font-size='11' text-anchor='middle'>%s</text>\n",
                              x(tick), x(tick), plotTop, plotTop + plotHeight, x(tick), plotTop + plotHeight + 15,
                              label(tick).c_str()));
        }
        out_.write(format("<text x='%g' y='%g' font-size='11' text-anchor='end'>s</text>\n"
                          "<rect x='%g' y='%g' width='%g' height='%g' fill='none' stroke='#999'/>\n",
                          kLeft + plotWidth, plotTop + plotHeight + 30, kLeft, plotTop, plotWidth, plotHeight));

        if (spread_) {
            std::string upper, lower, median;
            spreadPoints_.each([&](const SpreadPoint& p) {
                if (p.time > span) return;
                upper += format("%.1f,%.1f ", x(p.time), y(p.most[q.slot]));
                // The lower edge is prepended so the polygon runs forward along the most and back
                // along the least, closing into a band.
                lower.insert(0, format("%.1f,%.1f ", x(p.time), y(p.least[q.slot])));
                median += format("%.1f,%.1f ", x(p.time), y(p.median[q.slot]));
            });
            out_.write(format("<polygon fill='#1f77b4' fill-opacity='0.2' stroke='none' points='%s%s'/>\n"
                              "<polyline fill='none' stroke='#1f77b4' stroke-width='1.5' points='%s'/>\n",
                              upper.c_str(), lower.c_str(), median.c_str()));
            return;
        }
        for (std::size_t i = 0; i < lines_.size() && i < summary.outcomes.size(); ++i) {
            const auto& line = lines_[i];
            // A debris never sampled gets no line.
            if (line.seen == 0) continue;
            const char* colour = kColours[i % (sizeof kColours / sizeof *kColours)];
            std::string points;
            line.each([&](const LinePoint& p) {
                if (p.time <= span) points += format("%.1f,%.1f ", x(p.time), y(p.value[q.slot]));
            });
            out_.write(format("<polyline fill='none' stroke='%s' stroke-width='1.5' points='%s'/>\n", colour,
                              points.c_str()));
            const DebrisOutcome& d = summary.outcomes[i];
            // The circle sits at the removal time and the last value heard for that debris.
            if (d.removedAt)
                out_.write(format("<circle cx='%.1f' cy='%.1f' r='4' fill='none' stroke='%s'>"
                                  "<title>%s removed at %.2f s (%s rule)</title></circle>\n",
                                  x(*d.removedAt), y(line.last.value[q.slot]), colour, d.name.c_str(),
                                  *d.removedAt, ruleName(d.reason)));
        }
    }

    Output& out_;
    bool spread_ = false;
    std::vector<Thinned<LinePoint>> lines_;  // by debris, when few
    Thinned<SpreadPoint> spreadPoints_;     // when many
    std::vector<double> values_[2];          // of the step being sampled
    double stepTime_ = -1, lastMotion_ = 0;
};

}  // namespace

std::unique_ptr<RunSink> makeSvgPlot(Output& out) { return std::make_unique<SvgPlot>(out); }

}  // namespace sandbox
