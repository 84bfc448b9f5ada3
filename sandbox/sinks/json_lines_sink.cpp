/*
 * Turns each run event into one JSON line through toJson; when quiet, the per-debris events and
 * summaries are dropped, while the run's start and end lines are always written.
 */
#include "sinks/json_lines_sink.h"

#include "record/run_json.h"

namespace sandbox {
namespace {

class JsonLines : public RunSink {
public:
    JsonLines(Output& out, bool quiet) : out_(out), quiet_(quiet) {}

    void runStarted(const RunStarted& e) override { emit(toJson(e)); }
    void vesselCreated(const VesselCreated& e) override { emitEvent(toJson(e)); }
    void groundContact(const GroundContact& e) override { emitEvent(toJson(e)); }
    void removalRequested(const RemovalRequested& e) override { emitEvent(toJson(e)); }
    void vesselRemoved(const VesselRemoved& e) override { emitEvent(toJson(e)); }
    void runEnded(const RunEnded& e) override {
        if (!quiet_)
            for (const DebrisOutcome& d : e.summary.outcomes) emit(debrisSummaryJson(e.summary, d));
        emit(toJson(e));
    }

private:
    // Every per-debris event goes through here, so quiet mode drops them all.
    void emitEvent(const nlohmann::json& object) {
        if (!quiet_) emit(object);
    }
    void emit(const nlohmann::json& object) {
        out_.write(jsonText(object));
        out_.endLine();
    }
    Output& out_;
    bool quiet_;
};

}  // namespace

std::unique_ptr<RunSink> makeJsonLines(Output& out, bool quiet) {
    return std::make_unique<JsonLines>(out, quiet);
}

}  // namespace sandbox
