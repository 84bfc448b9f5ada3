// The run record: one JSON document with everything the replay page shows.
// The setup of every debris as the host recorded it, the meshes as the host
// read them, the events, and frames at a fixed rate of simulated time with
// each live debris's position, velocity, thruster levels and tank masses.
// Large arrays are packed as base64 of little-endian values.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "output_file.h"
#include "run_events.h"

namespace sandbox {

constexpr int kRecordVersion = 1;

class RunRecord : public RunSink {
public:
    // Hands the document to `deliver` once the run has ended.
    RunRecord(double frameRate, std::function<void(const std::string&)> deliver);
    ~RunRecord() override;  // where State is complete
    void runStarted(const RunStarted& run) override;
    void vesselCreated(const VesselCreated& event) override;
    void groundContact(const GroundContact& event) override;
    void removalRequested(const RemovalRequested& event) override;
    void vesselRemoved(const VesselRemoved& event) override;
    void hostWarning(const HostWarning& warning) override;
    void sampled(const Sample& sample) override;
    void runEnded(const RunEnded& ended) override;

private:
    struct State;
    const double frameRate_;
    std::function<void(const std::string&)> deliver_;
    std::unique_ptr<State> state_;
};

// --record and --html: a record of the run written to the file as it is,
// or inlined with the viewer's script into the replay page.
std::unique_ptr<RunSink> makeRecordFile(Output& out, double frameRate);
std::unique_ptr<RunSink> makeReplayPage(Output& out, double frameRate, std::string viewerScript);

// The replay page: the viewer's script and the record in one HTML file that
// needs nothing else.
std::string replayPage(std::string_view viewerScript, std::string_view record);

// Base64 of the bytes, as browsers' atob() reads it.
std::string base64(const void* data, std::size_t size);

}  // namespace sandbox
