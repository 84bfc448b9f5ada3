#include "sinks/run_record.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

#include "sinks/run_json.h"
#include "standin/stream_fields.h"

namespace sandbox {

using nlohmann::json;

namespace {

// Little-endian bytes of the values, whatever the machine's order.
template <typename Value>
std::string packed(const std::vector<Value>& values) {
    std::string bytes(values.size() * sizeof(Value), '\0');
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &values[i], sizeof(Value));
        for (std::size_t b = 0; b < sizeof(Value); ++b)
            bytes[i * sizeof(Value) + b] = static_cast<char>((bits >> (8 * b)) & 0xff);
    }
    return base64(bytes.data(), bytes.size());
}

json colour(const std::array<float, 4>& c) { return {c[0], c[1], c[2], c[3]}; }

const char* levelMapName(PARTICLE_LEVELMAP map) {
    switch (map) {
    case LEVELMAP_FLAT: return "flat";
    case LEVELMAP_LINEAR: return "linear";
    case LEVELMAP_SQRT: return "sqrt";
    case LEVELMAP_LINEAR_RANGE: return "linear_range";
    case LEVELMAP_SQRT_RANGE: return "sqrt_range";
    }
    return "unknown";
}

const char* atmosMapName(PARTICLE_ATMOSMAP map) {
    switch (map) {
    case ATMOSMAP_FLAT: return "flat";
    case ATMOSMAP_LINEAR_RANGE: return "linear_range";
    case ATMOSMAP_LOG_RANGE: return "log_range";
    }
    return "unknown";
}

const char* lightingName(PARTICLE_LIGHTING lighting) {
    return lighting == PARTICLE_EMISSIVE   ? "emissive"
           : lighting == PARTICLE_DIFFUSE ? "diffuse"
                                           : "unknown";
}

// A field of a stream record as the page reads it: numbers as they are,
// the enumerations by name, the texture as whether one is set.
json streamValue(double value) { return value; }
json streamValue(std::uint32_t value) { return value; }
json streamValue(PARTICLE_LIGHTING value) { return lightingName(value); }
json streamValue(PARTICLE_LEVELMAP value) { return levelMapName(value); }
json streamValue(PARTICLE_ATMOSMAP value) { return atmosMapName(value); }
json streamValue(SURFHANDLE texture) { return texture ? json("host texture") : json(); }

json streamJson(const standin::StreamView& stream) {
    json object = {{"thruster", stream.thrusterId}, {"position", vectorJson(stream.position)}};
    standin::visitStreamFields([&](const standin::StreamField& field, auto member) {
        object[field.name] = streamValue(stream.spec.*member);
    });
    return object;
}

json meshJson(const standin::MeshView& view) {
    json mesh = {{"name", view.name}, {"read", view.mesh != nullptr}, {"warnings", json::array()}};
    json groups = json::array(), materials = json::array();
    if (view.mesh) {
        for (const standin::MeshGroup& group : view.mesh->groups)
            groups.push_back({{"material", group.material},
                              {"texture", group.texture},
                              {"vertices", packed(group.vertices)},
                              {"indices", packed(group.indices)}});
        for (const standin::MeshMaterial& m : view.mesh->materials)
            materials.push_back({{"name", m.name},
                                 {"diffuse", colour(m.diffuse)},
                                 {"ambient", colour(m.ambient)},
                                 {"specular", colour(m.specular)},
                                 {"emissive", colour(m.emissive)},
                                 {"power", m.power}});
    }
    mesh["groups"] = groups;
    mesh["materials"] = materials;
    return mesh;
}

}  // namespace

std::string base64(const void* data, std::size_t size) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        const std::uint32_t chunk = (bytes[i] << 16) | (i + 1 < size ? bytes[i + 1] << 8 : 0) |
                                    (i + 2 < size ? bytes[i + 2] : 0);
        text += kDigits[(chunk >> 18) & 63];
        text += kDigits[(chunk >> 12) & 63];
        text += i + 1 < size ? kDigits[(chunk >> 6) & 63] : '=';
        text += i + 2 < size ? kDigits[chunk & 63] : '=';
    }
    return text;
}

// What the record gathers as the run goes. Frames are flat lists: frame f
// holds samples first[f] to first[f+1]; sample s is debris[s], with its
// values from offset (the sum of earlier samples' lengths): position and
// velocity, then each thruster's level and each tank's mass.
struct RunRecord::State {
    json run;  // the run line's fields
    json debris = json::array();
    json meshes = json::array();
    std::map<std::string, std::size_t> meshIndex;  // by name
    json events = json::array();
    json warnings = json::array();
    std::vector<HostWarning> pending;  // warnings not yet tied to a creation
    std::vector<double> frameTimes;
    std::vector<std::uint32_t> frameFirst, sampleDebris;
    std::vector<float> values;
    double nextFrame = 0, openFrame = -1;
};

RunRecord::RunRecord(double frameRate, std::function<void(const std::string&)> deliver)
    : frameRate_(frameRate), deliver_(std::move(deliver)), state_(std::make_unique<State>()) {}

RunRecord::~RunRecord() = default;

void RunRecord::runStarted(const RunStarted& run) {
    state_->run = toJson(run);
    state_->run.erase("event");
}

void RunRecord::hostWarning(const HostWarning& warning) {
    state_->warnings.push_back(warning.text);
    state_->pending.push_back(warning);
}

void RunRecord::groundContact(const GroundContact& e) { state_->events.push_back(toJson(e)); }
void RunRecord::removalRequested(const RemovalRequested& e) { state_->events.push_back(toJson(e)); }
void RunRecord::vesselRemoved(const VesselRemoved& e) { state_->events.push_back(toJson(e)); }

void RunRecord::vesselCreated(const VesselCreated& e) {
    State& s = *state_;
    s.events.push_back(toJson(e));
    const standin::VesselSetup& setup = e.setup;
    json tanks = json::array(), thrusters = json::array(), streams = json::array(),
         meshes = json::array(), touchdown = json::array();
    for (const standin::TankView& t : setup.tanks)
        tanks.push_back({{"id", t.id}, {"capacity", t.capacity}, {"mass", t.mass},
                         {"efficiency", t.efficiency}});
    for (const standin::ThrusterView& t : setup.thrusters)
        thrusters.push_back({{"id", t.id},
                             {"tank", t.tankId == 0 ? json() : json(t.tankId)},
                             {"position", vectorJson(t.position)},
                             {"direction", vectorJson(t.direction)},
                             {"max_thrust", t.maxThrust},
                             {"isp", t.isp},
                             {"isp_reference", t.ispReference},
                             {"pressure_reference", t.pressureReference}});
    for (const standin::StreamView& stream : setup.streams) streams.push_back(streamJson(stream));
    for (const VECTOR3& point : setup.touchdownPoints) touchdown.push_back(vectorJson(point));
    for (const standin::MeshView& view : setup.meshes) {
        auto found = s.meshIndex.find(view.name);
        if (found == s.meshIndex.end()) {
            found = s.meshIndex.emplace(view.name, s.meshes.size()).first;
            json mesh = meshJson(view);
            // The host warns once per file, while the first vessel sets it up.
            for (const HostWarning& w : s.pending)
                if (w.vessel == e.vessel && w.subject == view.name &&
                    (w.kind == HostWarning::Kind::MeshNotRead ||
                     w.kind == HostWarning::Kind::MeshNameNotPlain))
                    mesh["warnings"].push_back(w.text);
            s.meshes.push_back(mesh);
        }
        meshes.push_back(found->second);
    }
    s.pending.clear();
    s.debris.push_back({{"name", e.vessel},
                        {"size", setup.size},
                        {"empty_mass", setup.emptyMass},
                        {"camera_offset", vectorJson(setup.cameraOffset)},
                        {"touchdown_points", touchdown},
                        {"tanks", tanks},
                        {"thrusters", thrusters},
                        {"streams", streams},
                        {"meshes", meshes}});
}

void RunRecord::sampled(const Sample& sample) {
    State& s = *state_;
    if (sample.time != s.openFrame) {
        // Each frame is the first sampled moment at or past its time.
        if (sample.time < s.nextFrame) return;
        s.openFrame = sample.time;
        s.frameTimes.push_back(sample.time);
        s.frameFirst.push_back(static_cast<std::uint32_t>(s.sampleDebris.size()));
        s.nextFrame = (std::floor(sample.time * frameRate_ + 1e-9) + 1) / frameRate_;
    }
    const standin::VesselMotion& m = sample.motion;
    s.sampleDebris.push_back(static_cast<std::uint32_t>(sample.debris));
    for (double v : {m.position.x, m.position.y, m.position.z, m.velocity.x, m.velocity.y, m.velocity.z})
        s.values.push_back(static_cast<float>(v));
    s.values.insert(s.values.end(), m.thrusterLevels.begin(), m.thrusterLevels.begin() + m.thrusterCount);
    s.values.insert(s.values.end(), m.tankMasses.begin(), m.tankMasses.begin() + m.tankCount);
}

void RunRecord::runEnded(const RunEnded& ended) {
    State& s = *state_;
    json record = std::move(s.run);
    record["format"] = "hulkfall-run-record";
    record["version"] = kRecordVersion;
    record["frame_rate"] = frameRate_;
    record["debris"] = std::move(s.debris);
    record["meshes"] = std::move(s.meshes);
    record["events"] = std::move(s.events);
    record["warnings"] = std::move(s.warnings);
    json end = toJson(ended);
    end.erase("event");
    record["end"] = end;
    std::vector<std::uint32_t> first = s.frameFirst;
    first.push_back(static_cast<std::uint32_t>(s.sampleDebris.size()));
    record["frames"] = {{"count", s.frameTimes.size()},
                        {"time", packed(s.frameTimes)},
                        {"first", packed(first)},
                        {"debris", packed(s.sampleDebris)},
                        {"values", packed(s.values)}};
    deliver_(record.dump());
}
std::unique_ptr<RunSink> makeRecordFile(Output& out, double frameRate) {
    return std::make_unique<RunRecord>(frameRate, [&out](const std::string& text) { out.write(text); });
}

std::unique_ptr<RunSink> makeReplayPage(Output& out, double frameRate, std::string viewerScript) {
    return std::make_unique<RunRecord>(
        frameRate, [&out, script = std::move(viewerScript)](const std::string& text) {
            out.write(replayPage(script, text));
        });
}

std::string replayPage(std::string_view viewerScript, std::string_view record) {
    // In a script element, "</script" or "<!--" would end or change it: no
    // '<' is left in the record (JSON reads \u003c as the same character).
    std::string safeRecord;
    safeRecord.reserve(record.size());
    for (const char c : record) c == '<' ? safeRecord += "\\u003c" : safeRecord += c;
    std::string page =
        "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
        "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
        "<title>Hulkfall replay</title>\n</head>\n<body>\n"
        "<script type=\"application/json\" id=\"hulkfall-record\">";
    page += safeRecord;
    page += "</script>\n<script>";
    page += viewerScript;
    page += "</script>\n</body>\n</html>\n";
    return page;
}

}  // namespace sandbox
