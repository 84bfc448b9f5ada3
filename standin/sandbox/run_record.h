// The run record: one JSON document with everything the replay page shows.
// The setup of every debris as the host recorded it, the meshes as the host
// read them, the events, and frames at a fixed rate of simulated time with
// each live debris's position, velocity, thruster levels and tank masses.
// Large arrays are packed as base64 of little-endian values.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "report.h"
#include "scenario.h"

namespace sandbox {

constexpr int kRecordVersion = 1;

class RunRecord : public RunListener {
public:
    RunRecord(const standin::Host& host, const RunHeader& header, double frameRate);
    ~RunRecord() override;  // where State is complete
    void event(const Event& event, const DebrisReport& debris) override;
    void sample(const Sample& sample, const DebrisReport& debris) override;
    void warning(const std::string& text) override;
    void end(const RunSummary& summary) override;

    // The document, once the run has ended.
    const std::string& text() const { return text_; }

private:
    struct State;
    const standin::Host& host_;
    const RunHeader header_;
    const double frameRate_;
    std::unique_ptr<State> state_;
    std::string text_;
};

// The replay page: the viewer's script and the record in one HTML file that
// needs nothing else.
std::string replayPage(std::string_view viewerScript, std::string_view record);

// Base64 of the bytes, as browsers' atob() reads it.
std::string base64(const void* data, std::size_t size);

}  // namespace sandbox
