#include "sinks/json_lines_sink.h"

#include "sinks/run_json.h"

namespace sandbox {
namespace {

class JsonLines : public RunSink {
public:
    explicit JsonLines(Output& out) : out_(out) {}

    void runStarted(const RunStarted& e) override { emit(toJson(e)); }
    void vesselCreated(const VesselCreated& e) override { emit(toJson(e)); }
    void groundContact(const GroundContact& e) override { emit(toJson(e)); }
    void removalRequested(const RemovalRequested& e) override { emit(toJson(e)); }
    void vesselRemoved(const VesselRemoved& e) override { emit(toJson(e)); }
    void runEnded(const RunEnded& e) override {
        for (const DebrisOutcome& d : e.summary.debris) emit(debrisSummaryJson(e.summary, d));
        emit(toJson(e));
    }

private:
    void emit(const nlohmann::json& object) {
        out_.write(object.dump());
        out_.endLine();
    }
    Output& out_;
};

}  // namespace

std::unique_ptr<RunSink> makeJsonLines(Output& out) { return std::make_unique<JsonLines>(out); }

}  // namespace sandbox
