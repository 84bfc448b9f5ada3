// The run record: what the replay page shows, written as the run goes.
//
// JSON Lines: one object per line, its one key (or "format", first)
// saying what it holds.
//   {"format": "hulkfall-run-record", "version": 3, "frame_rate", "run"}
//                 first, with the run's parameters as --json gives them
//   {"mesh": {...}}    a mesh the host read, before the first setup using it
//   {"setup": {...}}   a setup, once for all the debris that share it
//   {"events": {"first", "count", "deflate"}}: the events of the debris
//                 (record_events.h), one zlib stream in base64
//   {"warning": "..."} what the host warned of
//   {"frames": {"first", "count", "deflate"}}: frames (record_frames.h),
//                 one zlib stream in base64
//   {"end": {...}}     last, the end record of --json
// Memory stays with the debris, never with the run's length: only the
// distinct setups and each debris's last written sample are kept.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "output_file.h"
#include "record/run_json.h"
#include "run_events.h"

namespace sandbox {

constexpr int kRecordVersion = 3;

// Where the record's lines go: a file as they are, or a page.
class RecordLines {
public:
    virtual ~RecordLines() = default;
    virtual void text(std::string line) = 0;  // without its newline
    void entry(const nlohmann::json& object) { text(jsonText(object)); }
    virtual void end() {}
};

class RunRecord : public RunSink {
public:
    RunRecord(double frameRate, std::unique_ptr<RecordLines> lines);
    ~RunRecord() override;  // where State is complete
    void runStarted(const RunStarted& run) override;
    void vesselCreated(const VesselCreated& event) override;
    void groundContact(const GroundContact& event) override;
    void removalRequested(const RemovalRequested& event) override;
    void vesselRemoved(const VesselRemoved& event) override;
    void hostWarning(const HostWarning& warning) override;
    bool hearsSamplesAt(double time) const override;
    void sampled(const Sample& sample) override;
    void runEnded(const RunEnded& ended) override;

private:
    struct State;
    const double frameRate_;
    std::unique_ptr<RecordLines> lines_;
    std::unique_ptr<State> state_;
};

// --record: the record in a file, a line at a time. (--html: the page's
// own sink, page/replay_page.h.)
std::unique_ptr<RunSink> makeRecordFile(Output& out, double frameRate);

}  // namespace sandbox
