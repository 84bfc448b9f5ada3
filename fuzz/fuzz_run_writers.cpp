// The run's writers over text from outside the program: the module's path
// and date, the scenario file's path, a mesh's name and materials, the
// host's warnings. Any bytes become a run of two debris that every output
// hears: the timeline, the JSON lines, --csv, --plot, --record and --html.
// Each output must come out whole and valid UTF-8, and every JSON line
// must parse; nothing may abort.
#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "options.h"
#include "output_file.h"
#include "page/replay_page.h"
#include "run_events.h"
#include "sinks/json_lines_sink.h"
#include "sinks/timeline_sink.h"
#include "standin/addon_files/mesh_file.h"
#include "text_format.h"
#include "reader_checks.h"

namespace fs = std::filesystem;
using namespace sandbox;
using reader_checks::broken;

namespace {

const fs::path& folder() {
    static const fs::path made = [] {
        fs::path path = fs::temp_directory_path() / ("fuzz_run_writers." + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return made;
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// A debris's setup: one tank, one thruster, one mesh by the given name.
standin::VesselSetup setupWith(const std::string& meshName, std::shared_ptr<const standin::Mesh> mesh) {
    standin::VesselSetup setup;
    setup.size = 1;
    setup.emptyMass = 100;
    setup.touchdownPoints = {{0, -1, 1}, {-1, -1, -1}, {1, -1, -1}};
    setup.tanks = {{1, 10, 10, 1}};
    setup.thrusters = {{1, 1, {0, 0, 0}, {0, 1, 0}, 100, 1000, 1000, 101400, 1}};
    setup.meshes = {{meshName, std::move(mesh)}};
    return setup;
}

// The run the outputs hear: two debris created, a warning, a sample each,
// then a contact, a removal request and a removal for the first.
void tellRun(const std::vector<RunSink*>& sinks, const RunStarted& start, const standin::VesselSetup& setup,
             const std::string& warningText) {
    for (RunSink* sink : sinks) sink->runStarted(start);
    RunSummary summary;
    summary.asked = 2;
    const char* names[] = {"debris1", "debris2"};
    for (int i = 0; i < 2; ++i) {
        const HostWarning warning{HostWarning::Kind::MeshNotRead, names[i], setup.meshes[0].name, warningText};
        if (i == 0)
            for (RunSink* sink : sinks) sink->hostWarning(warning);
        const VesselCreated created{0, i, names[i], {double(i), 3, 0}, {}, {{1, {-4, 5, 4}}}, setup, 1L + 2 * i, true};
        for (RunSink* sink : sinks) sink->vesselCreated(created);
        DebrisOutcome& outcome = summary.outcomes.emplace_back();
        outcome.name = names[i];
        outcome.directionCount = 1;
        outcome.firstDirection = static_cast<std::uint32_t>(summary.directions.size());
        summary.directions.push_back({1, {-4, 5, 4}});
    }
    for (double time : {0.01, 0.02}) {
        for (int i = 0; i < 2; ++i) {
            Sample sample{time, i, names[i], {}};
            sample.motion.position = {double(i), 3 - time, 0};
            sample.motion.thrusterCount = 1;
            sample.motion.tankCount = 1;
            sample.motion.tankMasses[0] = 9;
            for (RunSink* sink : sinks) sink->sampled(sample);
        }
    }
    for (RunSink* sink : sinks) {
        sink->groundContact({0.02, 0, names[0], {0, 0, 0}, 8, 2});
        sink->removalRequested({0.02, 0, names[0], {0, 0, 0}, RemovalReason::Rest,
                                {standin::CallbackAnswers::Query::Airspeed, true, 0.5, 0}, 0.04});
        sink->vesselRemoved({0.02, 0, names[0], {0, 0, 0}});
    }
    summary.outcomes[0].removalRequested = true;
    summary.outcomes[0].reason = RemovalReason::Rest;
    summary.outcomes[0].removedAt = 0.02;
    summary.removed = 1;
    summary.steps = 2;
    summary.endTime = 0.02;
    summary.reason = EndReason::TimeLimit;
    for (RunSink* sink : sinks) sink->runEnded(RunEnded{summary});
}

void requireJsonLines(const std::string& text, const std::string& what) {
    std::istringstream lines(text);
    std::size_t count = 0;
    for (std::string line; std::getline(lines, line); ++count)
        if (!nlohmann::json::accept(line)) broken(what + ": line " + std::to_string(count + 1) + " is not JSON");
    if (count < 3) broken(what + ": only " + std::to_string(count) + " lines");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    RunStarted start;
    start.programVersion = "fuzz";
    start.seed = input.ConsumeIntegral<unsigned>();
    start.modulePath = input.ConsumeRandomLengthString(256);
    start.moduleDate = input.ConsumeRandomLengthString(64);
    start.scenario.source = input.ConsumeRandomLengthString(256);
    start.scenario.groups.front().count = 2;
    start.moduleClockHeld = true;
    const std::string meshName = input.ConsumeRandomLengthString(64);
    const std::string material = input.ConsumeRandomLengthString(64);
    const std::string warningText = input.ConsumeRandomLengthString(256);
    // The rest is a mesh file; what the reader refuses, the host draws as a box.
    auto mesh = std::make_shared<standin::Mesh>();
    std::string error;
    if (!standin::parseMesh(input.ConsumeRemainingBytesAsString(), "fuzz.msh", mesh.get(), &error))
        mesh->materials.clear();
    mesh->materials.push_back({material, {1, 1, 1, 1}, {}, {}, {}, 0});
    const standin::VesselSetup setup = setupWith(meshName, mesh);

    // The outputs, each in a file of its own, as the sandbox opens them.
    const std::vector<std::string> names = {"timeline.txt", "lines.json", "t.csv", "p.svg", "r.jsonl", "page.html"};
    std::vector<std::unique_ptr<Output>> outputs;
    for (const std::string& name : names) {
        bool bySystem = false;
        outputs.push_back(Output::open((folder() / name).string(), &error, &bySystem));
        if (!outputs.back()) broken("cannot open " + error);
    }
    SinkInputs inputs{30, PageParts{"/* viewer */", ""}};
    std::vector<std::unique_ptr<RunSink>> sinks;
    sinks.push_back(makeTimeline(*outputs[0]));
    sinks.push_back(makeJsonLines(*outputs[1]));
    for (std::size_t i = 0; i < 4; ++i) sinks.push_back(kFileOutputs[i].makeSink(*outputs[2 + i], inputs));
    std::vector<RunSink*> heard;
    for (const auto& sink : sinks) heard.push_back(sink.get());
    tellRun(heard, start, setup, warningText);
    for (std::size_t i = 0; i < outputs.size(); ++i)
        if (!outputs[i]->commit()) broken(names[i] + " not written: " + outputs[i]->error());

    for (const std::string& name : names) {
        const std::string text = slurp(folder() / name);
        if (text.empty() || text.back() != '\n') broken(name + ": not whole");
        if (validUtf8(text) != text) broken(name + ": not UTF-8");
    }
    requireJsonLines(slurp(folder() / "lines.json"), "--json");
    requireJsonLines(slurp(folder() / "r.jsonl"), "--record");
    return 0;
}
