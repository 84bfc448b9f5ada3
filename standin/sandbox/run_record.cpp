/*
 * Builds the run record, one JSON document, while a run goes on. RunRecord listens to the run: it
 * logs events and warnings, captures each new debris's setup and meshes on its Created event, and
 * samples live state into flat arrays at a fixed frame rate of simulated time. end() puts the
 * header, setup, events, end summary and packed frames together into text_, which is empty until
 * then. Numeric arrays are stored as base64 of little-endian bytes. replayPage wraps that text and
 * a viewer script into one HTML page.
 */
#include "run_record.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

#include "run_json.h"

namespace sandbox {

using nlohmann::json;

namespace {

// Little-endian bytes of the values, whatever the machine's order.
template <typename Value>
std::string packed(const std::vector<Value>& values) {
    // One slot of sizeof(Value) bytes per value; an empty vector gives an empty string.
    std::string bytes(values.size() * sizeof(Value), '\0');
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The value's bits go into a 64-bit integer and are written out lowest byte first, b = 0
        // being bits 0 to 7; Value must be no wider than 8 bytes.
        std::uint64_t bits = 0;
        std::memcpy(&bits, &values[i], sizeof(Value));
        for (std::size_t b = 0; b < sizeof(Value); ++b)
            bytes[i * sizeof(Value) + b] = static_cast<char>((bits >> (8 * b)) & 0xff);
    }
    return base64(bytes.data(), bytes.size());
}

// The four floats as a JSON array, in stored order.
json colour(const std::array<float, 4>& c) { return {c[0], c[1], c[2], c[3]}; }

// Any value outside the five known maps is written as "unknown" rather than failing.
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

// The texture handle itself is not written: a non-null texture shows only as the string "host
// texture", and a null one as null.
json streamJson(const standin::StreamView& stream) {
    const PARTICLESTREAMSPEC& spec = stream.spec;
    return {{"thruster", stream.thrusterId},
            {"position", vectorJson(stream.position)},
            {"flags", spec.flags},
            {"size", spec.size},
            {"rate", spec.rate},
            {"speed", spec.speed},
            {"speed_spread", spec.speedSpread},
            {"lifetime", spec.lifetime},
            {"growth_rate", spec.growthRate},
            {"atmos_slowdown", spec.atmosSlowdown},
            {"lighting", spec.lighting == PARTICLE_EMISSIVE   ? "emissive"
                         : spec.lighting == PARTICLE_DIFFUSE ? "diffuse"
                                                             : "unknown"},
            {"level_map", levelMapName(spec.levelMap)},
            {"level_min", spec.levelMin},
            {"level_max", spec.levelMax},
            {"atmos_map", atmosMapName(spec.atmosMap)},
            {"atmos_min", spec.atmosMin},
            {"atmos_max", spec.atmosMax},
            {"texture", spec.texture ? json("host texture") : json()}};
}

// "read" tells whether the host loaded the mesh. An unread mesh still gets an entry, with empty
// groups and materials, so the indices debris use into the mesh list stay in step. Its warnings
// start empty and are filled by RunRecord::event.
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

// Every 3 input bytes give 4 characters, padded with '='. Four bytes give (4 + 2) / 3 * 4 = 8
// characters: the first group is full, and the second has one real byte, so its last two
// characters are "==".
std::string base64(const void* data, std::size_t size) {
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        // Bytes past the end are read as zero; the matching output characters become '=' below.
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
    json debris = json::array();
    json meshes = json::array();
    // Maps a mesh name to its position in meshes, so a file shared by many debris is stored once.
    std::map<std::string, std::size_t> meshIndex;  // by name
    json events = json::array();
    json warnings = json::array();
    std::vector<std::string> pending;  // warnings not yet tied to a creation
    std::vector<double> frameTimes;
    std::vector<std::uint32_t> frameFirst, sampleDebris;
    std::vector<float> values;
    // nextFrame is the earliest time a new frame may open. openFrame is the time of the frame now
    // taking samples; -1 before the first, so a sample at time 0 opens one.
    double nextFrame = 0, openFrame = -1;
};

// The header is copied into header_, while the host is held by reference and must outlive the
// record.
RunRecord::RunRecord(const standin::Host& host, const RunHeader& header, double frameRate)
    : host_(host), header_(header), frameRate_(frameRate), state_(std::make_unique<State>()) {}

RunRecord::~RunRecord() = default;

// A warning goes into the record's list and also waits in pending, where the next creation looks
// for mesh warnings to attach.
void RunRecord::warning(const std::string& text) {
    state_->warnings.push_back(text);
    state_->pending.push_back(text);
}

void RunRecord::event(const Event& e, const DebrisReport& d) {
    State& s = *state_;
    s.events.push_back(eventJson(e, d));
    // Only creations add setup data; every other kind is logged above and nothing more.
    if (e.kind != EventKind::Created) return;
    const standin::VesselRecord* vessel = host_.find(e.vessel);
    // If the host no longer knows the vessel, the event stays logged but no setup is recorded.
    if (!vessel) return;
    json tanks = json::array(), thrusters = json::array(), streams = json::array(),
         meshes = json::array(), touchdown = json::array();
    for (const standin::TankView& t : host_.tanks(*vessel))
        tanks.push_back({{"id", t.id}, {"capacity", t.capacity}, {"mass", t.mass},
                         {"efficiency", t.efficiency}});
    for (const standin::ThrusterView& t : host_.thrusters(*vessel))
        thrusters.push_back({{"id", t.id},
                             {"tank", t.tankId == 0 ? json() : json(t.tankId)},
                             {"position", vectorJson(t.position)},
                             {"direction", vectorJson(t.direction)},
                             {"max_thrust", t.maxThrust},
                             {"isp", t.isp},
                             {"isp_reference", t.ispReference},
                             {"pressure_reference", t.pressureReference}});
    for (const standin::StreamView& stream : host_.streams(*vessel)) streams.push_back(streamJson(stream));
    for (const VECTOR3& point : host_.touchdownPoints(*vessel)) touchdown.push_back(vectorJson(point));
    // Mesh warnings are recognised by this prefix, for example "mesh of debris3:".
    const std::string warningPrefix = "mesh of " + vessel->name + ":";
    for (const standin::MeshView& view : host_.meshes(*vessel)) {
        // A debris reusing a known mesh name only gets that mesh's index; meshJson runs for the
        // first one alone.
        auto found = s.meshIndex.find(view.name);
        if (found == s.meshIndex.end()) {
            found = s.meshIndex.emplace(view.name, s.meshes.size()).first;
            json mesh = meshJson(view);
            // The host warns once per file, while the first vessel sets it up.
            for (const std::string& w : s.pending)
                if (w.compare(0, warningPrefix.size(), warningPrefix) == 0) mesh["warnings"].push_back(w);
            s.meshes.push_back(mesh);
        }
        meshes.push_back(found->second);
    }
    // Pending warnings are dropped after each creation that found its vessel, matched or not, so
    // they never attach to a later debris.
    s.pending.clear();
    s.debris.push_back({{"name", d.name},
                        {"size", vessel->size},
                        {"empty_mass", host_.body(*vessel).emptyMass},
                        {"camera_offset", vectorJson(vessel->cameraOffset)},
                        {"touchdown_points", touchdown},
                        {"tanks", tanks},
                        {"thrusters", thrusters},
                        {"streams", streams},
                        {"meshes", meshes}});
}

void RunRecord::sample(const Sample& sample, const DebrisReport&) {
    State& s = *state_;
    // Samples at the open frame's time join it. A new time opens a frame only once it reaches
    // nextFrame; earlier samples are dropped.
    if (sample.time != s.openFrame) {
        // Each frame is the first sampled moment at or past its time.
        if (sample.time < s.nextFrame) return;
        s.openFrame = sample.time;
        s.frameTimes.push_back(sample.time);
        s.frameFirst.push_back(static_cast<std::uint32_t>(s.sampleDebris.size()));
        // With frameRate 30 and a sample at 0.1: 0.1 * 30 = 3, floor gives 3 (the 1e-9 keeps a
        // product like 2.9999999 from falling to 2), plus 1 is 4, so the next frame opens at 4/30,
        // about 0.1333.
        s.nextFrame = (std::floor(sample.time * frameRate_ + 1e-9) + 1) / frameRate_;
    }
    const standin::VesselRecord* vessel = host_.find(sample.vessel);
    // The frame may already be open here, so a frame can end up with no sample for this vessel.
    if (!vessel) return;
    const standin::Body& body = host_.body(*vessel);
    // Each sample adds 6 floats, then one per thruster and one per tank: 2 thrusters and 1 tank
    // give 9. A reader finds offsets from each debris's counts in its setup entry.
    s.sampleDebris.push_back(static_cast<std::uint32_t>(sample.debris));
    for (double v : {body.position.x, body.position.y, body.position.z, body.velocity.x,
                     body.velocity.y, body.velocity.z})
        s.values.push_back(static_cast<float>(v));
    for (const standin::ThrusterView& t : host_.thrusters(*vessel))
        s.values.push_back(static_cast<float>(t.level));
    for (const standin::TankView& t : host_.tanks(*vessel)) s.values.push_back(static_cast<float>(t.mass));
}

void RunRecord::end(const RunSummary& summary) {
    State& s = *state_;
    json record = runJson(header_);
    // The header's "run" tag is dropped; its other fields become top-level fields of the record.
    record.erase("event");
    record["format"] = "hulkfall-run-record";
    record["version"] = kRecordVersion;
    record["frame_rate"] = frameRate_;
    // The gathered lists are moved out, so end is meant to be the last call.
    record["debris"] = std::move(s.debris);
    record["meshes"] = std::move(s.meshes);
    record["events"] = std::move(s.events);
    record["warnings"] = std::move(s.warnings);
    json end = endJson(summary);
    end.erase("event");
    record["end"] = end;
    // The copy gets one closing offset, so frame f's samples run from first[f] to first[f+1]:
    // frames of 3 and 2 samples give [0, 3, 5].
    std::vector<std::uint32_t> first = s.frameFirst;
    first.push_back(static_cast<std::uint32_t>(s.sampleDebris.size()));
    record["frames"] = {{"count", s.frameTimes.size()},
                        {"time", packed(s.frameTimes)},
                        {"first", packed(first)},
                        {"debris", packed(s.sampleDebris)},
                        {"values", packed(s.values)}};
    text_ = record.dump();
}

std::string replayPage(std::string_view viewerScript, std::string_view record) {
    // In a script element, "</script" or "<!--" would end or change it: no
    // '<' is left in the record (JSON reads \u003c as the same character).
    std::string safeRecord;
    safeRecord.reserve(record.size());
    for (const char c : record) c == '<' ? safeRecord += "\\u003c" : safeRecord += c;
    // The record sits in a script of type application/json, which the browser does not run, under
    // the id the viewer reads; the viewer script follows unchanged.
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
