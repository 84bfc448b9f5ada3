/*
 * Writes the run record as JSON lines while the run goes: a head line, mesh and setup lines
 * written once each, warnings, and base64 blocks of packed events and frames. State holds the
 * indices of meshes and setups, the warnings awaiting a creation, and the RecordEvents and
 * RecordFrames packers; every line it writes first flushes the held events, so the file keeps the
 * run's order. Samples are thinned to frames at frameRate, each the first sampled moment at or
 * past its time. runStarted comes first and runEnded last, finishing the frames before the end
 * line.
 */
#include "sinks/run_record.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <unordered_map>
#include <vector>

#include "record/packing.h"
#include "record/record_events.h"
#include "record/record_frames.h"
#include "record/run_json.h"
#include "standin/stream_fields.h"

namespace sandbox {

using nlohmann::json;

namespace {

// Little-endian bytes of the values, whatever the machine's order.
template <typename Value>
std::string packed(const std::vector<Value>& values) {
    // Each value is copied into a 64-bit word and its bytes taken lowest first, so the result is
    // little-endian on any host; Value must be at most 8 bytes, e.g. the uint32 0x01020304 becomes
    // bytes 04 03 02 01.
    std::string bytes(values.size() * sizeof(Value), '\0');
    for (std::size_t i = 0; i < values.size(); ++i) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &values[i], sizeof(Value));
        for (std::size_t b = 0; b < sizeof(Value); ++b)
            bytes[i * sizeof(Value) + b] = static_cast<char>((bits >> (8 * b)) & 0xff);
    }
    return base64(bytes.data(), bytes.size());
}

// The four floats as a JSON array, in their stored order.
json colour(const std::array<float, 4>& c) { return {c[0], c[1], c[2], c[3]}; }

const char* levelMapName(PARTICLE_LEVELMAP map) {
    switch (map) {
    case LEVELMAP_FLAT: return "flat";
    case LEVELMAP_LINEAR: return "linear";
    case LEVELMAP_SQRT: return "sqrt";
    case LEVELMAP_LINEAR_RANGE: return "linear_range";
    case LEVELMAP_SQRT_RANGE: return "sqrt_range";
    }
    // Any value not listed in the switch is named "unknown".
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
// Only whether a texture is set is kept: a non-null handle becomes the string "host texture", a
// null one JSON null.
json streamValue(SURFHANDLE texture) { return texture ? json("host texture") : json(); }

json streamJson(const standin::StreamView& stream) {
    json object = {{"thruster", stream.thrusterId}, {"position", vectorJson(stream.position)}};
    // visitStreamFields calls back once per field with a pointer to member, so each field lands
    // under its own name and the overloads above choose its form.
    standin::visitStreamFields([&](const standin::StreamField& field, auto member) {
        object[field.name] = streamValue(stream.spec.*member);
    });
    return object;
}

json meshJson(const standin::MeshView& view) {
    // "read" tells whether the host loaded the mesh; warnings start empty and vesselCreated fills
    // them.
    json mesh = {{"name", view.name}, {"read", view.mesh != nullptr}, {"warnings", json::array()}};
    json groups = json::array(), materials = json::array();
    if (view.mesh) {
        // Vertices and indices go as base64 of their little-endian bytes.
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

// The bytes of every value of a setup but its thrusters' directions: what
// tells two setups apart, found without building their JSON.
std::string setupKey(const standin::VesselSetup& setup) {
    // Written in place, a setup's bytes in one allocation but for many
    // meshes' names: this runs at every creation.
    std::string key(1024, '\0');
    std::size_t at = 0;
    const auto putBytes = [&key, &at](const void* bytes, std::size_t size) {
        // The buffer doubles, or grows to exactly what is needed if that is more; e.g. at 1024
        // bytes with 1000 used, a 100-byte write grows it to 2048.
        if (at + size > key.size()) key.resize(std::max(2 * key.size(), at + size));
        std::memcpy(&key[at], bytes, size);
        at += size;
    };
    // Fixed-size values go in as their raw object bytes.
    const auto put = [&putBytes](const auto& value) { putBytes(&value, sizeof value); };
    const auto putVector = [&put](const VECTOR3& v) { put(v.x), put(v.y), put(v.z); };
    put(setup.size), put(setup.emptyMass), putVector(setup.cameraOffset);
    // Each list's length goes before its items, so setups whose lists split differently cannot
    // give the same bytes.
    put(setup.touchdownPoints.size());
    for (const VECTOR3& point : setup.touchdownPoints) putVector(point);
    put(setup.tanks.size());
    for (const standin::TankView& t : setup.tanks) put(t.id), put(t.capacity), put(t.mass), put(t.efficiency);
    put(setup.thrusters.size());
    for (const standin::ThrusterView& t : setup.thrusters)
        put(t.id), put(t.tankId), putVector(t.position), put(t.maxThrust), put(t.isp),
            put(t.ispReference), put(t.pressureReference);
    put(setup.streams.size());
    for (const standin::StreamView& stream : setup.streams) {
        put(stream.thrusterId), putVector(stream.position);
        standin::visitStreamFields([&](const standin::StreamField&, auto member) { put(stream.spec.*member); });
    }
    put(setup.meshes.size());
    for (const standin::MeshView& mesh : setup.meshes) {
        put(mesh.name.size()), putBytes(mesh.name.data(), mesh.name.size());
        // The address of the loaded mesh goes in, not its contents, so only setups sharing the
        // same mesh object match on it.
        put(mesh.mesh.get());
    }
    // Trims the unused tail so equal setups give equal keys.
    key.resize(at);
    return key;
}

// A setup as the page reads it. Thrusters' directions are each debris's
// own (its "created" line): the kick, which the module chooses at random.
json setupJson(const standin::VesselSetup& setup, const json& meshIndices) {
    json tanks = json::array(), thrusters = json::array(), streams = json::array(),
         touchdown = json::array();
    for (const standin::TankView& t : setup.tanks)
        tanks.push_back({{"id", t.id}, {"capacity", t.capacity}, {"mass", t.mass},
                         {"efficiency", t.efficiency}});
    for (const standin::ThrusterView& t : setup.thrusters)
        thrusters.push_back({{"id", t.id},
                             {"tank", t.tankId == 0 ? json() : json(t.tankId)},
                             {"position", vectorJson(t.position)},
                             {"max_thrust", t.maxThrust},
                             {"isp", t.isp},
                             {"isp_reference", t.ispReference},
                             {"pressure_reference", t.pressureReference}});
    for (const standin::StreamView& stream : setup.streams) streams.push_back(streamJson(stream));
    for (const VECTOR3& point : setup.touchdownPoints) touchdown.push_back(vectorJson(point));
    return {{"size", setup.size},
            {"empty_mass", setup.emptyMass},
            {"camera_offset", vectorJson(setup.cameraOffset)},
            {"touchdown_points", touchdown},
            {"tanks", tanks},
            {"thrusters", thrusters},
            {"streams", streams},
            {"meshes", meshIndices}};
}

// Text of a packed block's line: {"frames" or "events": {"first",
// "count", "deflate"}}.
std::string blockLine(const char* what, std::string_view packed, std::size_t first, std::size_t count) {
    // Built by hand with the packed bytes base64-encoded in place; e.g. first 0 and count 5 give
    // {"frames":{"first":0,"count":5,"deflate":"..."}}.
    std::string text = std::string("{\"") + what + "\":{\"first\":" + std::to_string(first) +
                       ",\"count\":" + std::to_string(count) + ",\"deflate\":\"";
    text += base64(packed.data(), packed.size());
    text += "\"}}";
    return text;
}

// Each line to the output with its newline; end is the base's, doing nothing.
class FileLines : public RecordLines {
public:
    explicit FileLines(Output& out) : out_(out) {}
    void text(std::string line) override {
        out_.write(line);
        out_.endLine();
    }

private:
    Output& out_;
};

}  // namespace

// What the record keeps between events: the distinct meshes and setups,
// warnings waiting for the creation they belong to, and the packed events
// and frames not yet written.
struct RunRecord::State {
    explicit State(RecordLines& lines)
        : lines(lines),
          events([&lines](std::string_view packed, std::size_t first, std::size_t count) {
              lines.text(blockLine("events", packed, first, count));
          }),
          frames([this](std::string_view packed, std::size_t first, std::size_t count) {
              line(blockLine("frames", packed, first, count));
          }) {}
    // Any line but the events' comes after the events before it.
    void line(std::string text) {
        events.flush();
        lines.text(std::move(text));
    }
    void entry(const json& object) { line(jsonText(object)); }

    RecordLines& lines;
    std::map<std::string, std::size_t> meshIndex;           // by name
    std::unordered_map<std::string, std::size_t> setupIndex;  // by its values' bytes
    std::vector<HostWarning> pending;  // warnings not yet tied to a creation
    RecordEvents events;
    RecordFrames frames;
    // nextFrame is the earliest time a new frame may open; openFrame is the time of the frame
    // taking samples, -1 before any so that no sample time matches it.
    double nextFrame = 0, openFrame = -1;
};

RunRecord::RunRecord(double frameRate, std::unique_ptr<RecordLines> lines)
    : frameRate_(frameRate), lines_(std::move(lines)), state_(std::make_unique<State>(*lines_)) {}

RunRecord::~RunRecord() = default;

void RunRecord::runStarted(const RunStarted& run) {
    json fields = toJson(run);
    // The "event" key is dropped; the head's "run" field already says what the object is.
    fields.erase("event");
    const json head = {{"format", "hulkfall-run-record"}, {"version", kRecordVersion},
                       {"frame_rate", frameRate_}, {"run", fields}};
    // Written through lines_ directly, as no events can be held yet.
    lines_->entry(head);
}

void RunRecord::hostWarning(const HostWarning& warning) {
    state_->entry({{"warning", warning.text}});
    // Kept until the next vesselCreated, which attaches mesh warnings to the meshes it writes and
    // then clears the list.
    state_->pending.push_back(warning);
}

void RunRecord::groundContact(const GroundContact& e) { state_->events.groundContact(e); }
void RunRecord::removalRequested(const RemovalRequested& e) { state_->events.removalRequested(e); }
void RunRecord::vesselRemoved(const VesselRemoved& e) { state_->events.removed(e); }

void RunRecord::vesselCreated(const VesselCreated& e) {
    State& s = *state_;
    // emplace keeps an existing index, so added is true only for a setup whose bytes are new; its
    // index is the count before it, e.g. the third distinct setup gets 2.
    auto [known, added] = s.setupIndex.emplace(setupKey(e.setup), s.setupIndex.size());
    if (added) {
        json meshes = json::array();
        for (const standin::MeshView& view : e.setup.meshes) {
            auto found = s.meshIndex.find(view.name);
            if (found == s.meshIndex.end()) {
                // A mesh is written once, under the index first given, before the setup line that
                // refers to it.
                found = s.meshIndex.emplace(view.name, s.meshIndex.size()).first;
                json mesh = meshJson(view);
                mesh["index"] = found->second;
                // The host warns once per file, while the first vessel sets it up.
                for (const HostWarning& w : s.pending)
                    if (w.vessel == e.vessel && w.subject == view.name &&
                        (w.kind == HostWarning::Kind::MeshNotRead ||
                         w.kind == HostWarning::Kind::MeshNameNotPlain))
                        mesh["warnings"].push_back(w.text);
                s.entry({{"mesh", std::move(mesh)}});
            }
            meshes.push_back(found->second);
        }
        json setup = setupJson(e.setup, meshes);
        setup["index"] = known->second;
        s.entry({{"setup", std::move(setup)}});
    }
    // Cleared whether or not a setup was written, so warnings never carry over to a later
    // creation.
    s.pending.clear();
    // The events name the setup by its index, new or shared.
    s.events.created(e, known->second);
}

// The moments of its frames: the first sampled moment at or past each
// frame's time.
bool RunRecord::hearsSamplesAt(double time) const {
    // A sample at the open frame's time is always heard, so every debris at that moment lands in
    // the same frame.
    return time == state_->openFrame || time >= state_->nextFrame;
}

void RunRecord::sampled(const Sample& sample) {
    State& s = *state_;
    // Only a sample at a new time can open a frame; the rest at that time join the open one.
    if (sample.time != s.openFrame) {
        // Each frame is the first sampled moment at or past its time.
        if (sample.time < s.nextFrame) return;
        s.openFrame = sample.time;
        s.frames.openFrame(sample.time);
        // The next frame time is the next multiple of 1/frameRate after the sample, e.g. 10
        // frames/s and 0.35 s give (3 + 1) / 10 = 0.4 s. The 1e-9 stops a time such as 0.3, whose
        // product is 2.9999999999999996, from setting the next frame at 0.3 again.
        s.nextFrame = (std::floor(sample.time * frameRate_ + 1e-9) + 1) / frameRate_;
    }
    s.frames.sample(sample.debrisIndex, sample.motion);
}

void RunRecord::runEnded(const RunEnded& ended) {
    // Frames finish first, so their last block is written ahead of the end line.
    state_->frames.finish();
    json end = toJson(ended);
    end.erase("event");
    state_->entry({{"end", std::move(end)}});
    // end lets the destination close after the last line; for a file it does nothing.
    lines_->end();
}

std::unique_ptr<RunSink> makeRecordFile(Output& out, double frameRate) {
    return std::make_unique<RunRecord>(frameRate, std::make_unique<FileLines>(out));
}

}  // namespace sandbox
