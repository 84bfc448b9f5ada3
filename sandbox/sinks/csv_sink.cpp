/*
 * Writes a header row when the run starts, then one comma-separated row per sample of every
 * debris, since it asks to hear samples at every time.
 */
#include "sinks/csv_sink.h"

#include "text_format.h"

namespace sandbox {
namespace {

class Csv : public RunSink {
public:
    explicit Csv(Output& out) : out_(out) {}
    void runStarted(const RunStarted&) override {
        out_.write("time_s,vessel,x_m,altitude_m,z_m,speed_m_s");
        out_.endLine();
    }
    bool hearsSamplesAt(double) const override { return true; }
    void sampled(const Sample& s) override {
        const standin::Vec3& p = s.motion.position;
        // The vessel name is printed by length with %.*s, as the string view need not end in a
        // NUL; the y coordinate fills the altitude column.
        out_.write(format("%.9g,%.*s,%.9g,%.9g,%.9g,%.9g", s.time, static_cast<int>(s.vessel.size()),
                          s.vessel.data(), p.x, p.y, p.z, s.motion.airspeed));
        out_.endLine();
    }

private:
    Output& out_;
};

}  // namespace

std::unique_ptr<RunSink> makeCsv(Output& out) { return std::make_unique<Csv>(out); }

}  // namespace sandbox
