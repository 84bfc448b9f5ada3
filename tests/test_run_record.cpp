// The run record hulkfall-sim writes for the replay page: JSON lines with
// each setup once, the events of --json and frames, both packed small yet
// exact to the millimetre.
#include "sandbox_run.h"

#include <zlib.h>

#include <cmath>
#include <cstring>
#include <map>
#include <regex>
#include <set>

#include "page/page_ids.h"
#include "page/replay_page.h"
#include "record/packing.h"
#include "record/record_events.h"
#include "record/record_frames.h"
#include "record/run_json.h"
#include "sinks/run_record.h"
#include "text_format.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Decodes standard base64: each digit adds six bits to `value`, and whenever eight or more bits
// are pending the top eight of them become one byte. Characters outside the alphabet, the '='
// padding among them, are skipped. Example: "Zg==" gives Z = 25 and g = 32; after both, 12 bits
// are pending, so the byte is (25 << 6 | 32) >> 4 = 102, an 'f', and the 4 low bits are left over
// unused.
std::string fromBase64(const std::string& text) {
    static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string bytes;
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
        // A NUL is ruled out before strchr, which would otherwise find the alphabet's own
        // terminator and take it for a digit.
        const char* found = c ? std::strchr(digits, c) : nullptr;
        if (!found) continue;  // padding
        // `value` is never masked: older bits shift off the top of the unsigned, and the char cast
        // below keeps only the eight bits wanted.
        value = (value << 6) | static_cast<unsigned>(found - digits);
        if ((bits += 6) >= 8) bytes += static_cast<char>(value >> (bits -= 8));
    }
    return bytes;
}

// zlib or gzip, told apart by zlib itself.
std::string inflated(const std::string& packed) {
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocator.
    z_stream stream{};
    // Window bits of 15 plus 32 make zlib detect a zlib or a gzip header by itself, so one helper
    // reads both wrappings.
    EXPECT_EQ(inflateInit2(&stream, 15 + 32), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(packed.data()));
    stream.avail_in = static_cast<uInt>(packed.size());
    std::string bytes;
    // One 64 KiB window is reused every round; each round appends only the part inflate filled.
    char window[65536];
    int result;
    do {
        stream.next_out = reinterpret_cast<Bytef*>(window);
        stream.avail_out = sizeof window;
        result = inflate(&stream, Z_NO_FLUSH);
        bytes.append(window, sizeof window - stream.avail_out);
    } while (result == Z_OK);
    // Anything but Z_STREAM_END means the packed bytes were cut short or broken; what was inflated
    // up to then is still returned.
    EXPECT_EQ(result, Z_STREAM_END) << "a packed part does not end";
    inflateEnd(&stream);
    return bytes;
}

// What a decoder of the frames gets: per frame its time and, per debris
// that has a sample in it, what the sample held.
struct DecodedSample {
    // The flags are the bits of the sample's head byte: 1 for motion, 2 for thruster levels, 4 for
    // tank masses. Fields a sample does not carry keep the debris's values from its previous
    // sample.
    bool moved, levels, masses;
    // The first three are the position in millimetres and the last three the velocity in mm/s,
    // each rounded to a whole unit.
    std::int64_t motion[6];  // mm and mm/s, the debris's values after it
    std::vector<float> levelValues;
    // One mass per tank, in grams.
    std::vector<std::int64_t> grams;
};
struct DecodedFrame {
    // The raw double the block held, so times compare exactly.
    double time;
    // Keyed by debris index. A debris has an entry only in the frames where it was sampled.
    std::map<int, DecodedSample> samples;
};

// Reads a packed block's values in order; running past its end fails the test.
class BlockCursor {
protected:
    // A block of `count` items (`what`), read by readOne, the first of them
    // numbered `first`, which follows on from the `read` before it.
    template <typename ReadOne>
    void readBlock(const std::string& bytes, std::size_t first, std::size_t count, std::size_t read,
                   const char* what, ReadOne readOne) {
        // Blocks must arrive in order, each starting at the count of items already read. An ASSERT
        // in a helper returns from the helper alone, so a block out of order is skipped and the
        // test goes on.
        ASSERT_EQ(first, read) << "blocks out of order";
        // Each block is its own inflated byte string, so the cursor starts again at its beginning.
        bytes_ = bytes;
        at_ = 0;
        for (std::size_t i = 0; i < count; ++i) readOne();
        // A block must be used up exactly: items that take fewer bytes than the block holds show
        // up here.
        EXPECT_EQ(at_, bytes_.size()) << "bytes left after the block's " << what;
    }
    std::uint8_t byte() {
        // Past the end it records a failure and returns 0, so decoding goes on with harmless
        // values instead of reading outside the string.
        if (at_ < bytes_.size()) return static_cast<std::uint8_t>(bytes_[at_++]);
        ADD_FAILURE() << "a byte past the block";
        return 0;
    }
    // An unsigned base-128 varint, lowest group first: each byte gives seven bits, and a set high
    // bit means another byte follows. Example: 0xAC 0x02 is 0x2C + (2 << 7) = 44 + 256 = 300.
    std::uint64_t varint() {
        std::uint64_t value = 0;
        for (int shift = 0; at_ < bytes_.size(); shift += 7) {
            const auto byte = static_cast<unsigned char>(bytes_[at_++]);
            value |= std::uint64_t(byte & 0x7f) << shift;
            if (!(byte & 0x80)) return value;
        }
        ADD_FAILURE() << "a varint runs past the block";
        return 0;
    }
    // Zigzag decoding maps 0, 1, 2, 3, 4 to 0, -1, 1, -2, 2. Example: 3 gives (3 >> 1) ^ -1 = 1 ^
    // -1 = -2.
    std::int64_t signedVarint() {
        const std::uint64_t zigzag = varint();
        return static_cast<std::int64_t>(zigzag >> 1) ^ -static_cast<std::int64_t>(zigzag & 1);
    }
    template <typename Value>
    Value fixed() {
        Value value{};
        if (at_ + sizeof value > bytes_.size()) {
            ADD_FAILURE() << "a value runs past the block";
            return value;
        }
        std::memcpy(&value, bytes_.data() + at_, sizeof value);  // little-endian here
        at_ += sizeof value;
        return value;
    }
    // Takes `size` raw bytes as they are, with no decoding of any kind.
    std::string text(std::size_t size) {
        if (at_ + size > bytes_.size()) {
            ADD_FAILURE() << "text runs past the block";
            return {};
        }
        at_ += size;
        return bytes_.substr(at_ - size, size);
    }

    // The current block's inflated bytes; replaced by each new block.
    std::string bytes_;
    // Index of the next unread byte in bytes_.
    std::size_t at_ = 0;
};

// Decodes frame blocks into `frames`, keeping each debris's last sample across blocks, so deltas
// carry over block boundaries.
class FrameReader : BlockCursor {
public:
    std::vector<DecodedFrame> frames;

    // `first` must equal the number of frames decoded so far.
    void block(const std::string& bytes, std::size_t first, std::size_t count) {
        readBlock(bytes, first, count, frames.size(), "frames", [this] { frame(); });
    }

private:
    // A varint count, then that many raw floats.
    std::vector<float> floats() {
        std::vector<float> values(varint());
        for (float& v : values) v = fixed<float>();
        return values;
    }
    // A frame is its time as a raw double, a varint sample count, then per sample: the debris
    // index as a signed delta from the previous sample's index, starting from -1; a head byte of
    // flags; and the flagged parts. Example: index deltas 1, 1, 3 name debris 0, 1 and 4.
    void frame() {
        DecodedFrame& f = frames.emplace_back();
        f.time = fixed<double>();
        const std::uint64_t count = varint();
        int debris = -1;
        for (std::uint64_t s = 0; s < count; ++s) {
            debris += static_cast<int>(signedVarint());
            DecodedSample& sample = f.samples[debris];
            // The first time a debris is seen its entry is value-initialised, with flags false,
            // motion zero and no levels or masses, so its first motion deltas are absolute
            // millimetres.
            DecodedSample& last = last_[debris];
            const std::uint8_t what = byte();
            // Starting from the debris's previous sample carries over the parts this sample leaves
            // out; the flags are then overwritten to say what this sample itself held.
            sample = last;
            sample.moved = what & 1, sample.levels = what & 2, sample.masses = what & 4;
            if (sample.moved)
                for (std::int64_t& value : sample.motion) value += signedVarint();
            // Levels are not delta-coded: when present, the whole list replaces the old one.
            if (sample.levels) sample.levelValues = floats();
            if (sample.masses) {
                std::vector<std::int64_t> grams(varint());
                for (std::size_t t = 0; t < grams.size(); ++t)
                    grams[t] = signedVarint() + (t < last.grams.size() ? last.grams[t] : 0);
                sample.grams = grams;
            }
            // The next sample of this debris is a delta from this one, in whichever frame it
            // falls.
            last = sample;
        }
    }

    // The last decoded sample per debris, shared by every frame and block.
    std::map<int, DecodedSample> last_;
};

// The packed events as the JSON lines of --json give them, quantities in
// thousandths.
class EventReader : BlockCursor {
public:
    // Events in the order decoded, each shaped like a line of --json.
    std::vector<json> events;

    void block(const std::string& bytes, std::size_t first, std::size_t count) {
        readBlock(bytes, first, count, events.size(), "events", [this] { event(); });
    }

private:
    using Millimetres = std::array<std::int64_t, 3>;
    // Millimetres back to metres: 1234 mm becomes 1.234.
    static json metres(const Millimetres& mm) { return {mm[0] / 1000.0, mm[1] / 1000.0, mm[2] / 1000.0}; }
    // Adds three signed deltas to `from`; the caller chooses which value the deltas start from.
    Millimetres differences(const Millimetres& from) {
        Millimetres at = from;
        for (std::int64_t& value : at) value += signedVarint();
        return at;
    }
    // A direction is coded absolutely, as deltas from the origin.
    json direction() {
        const Millimetres d = differences({0, 0, 0});
        return metres(d);
    }
    // An event opens with a head byte whose low two bits pick the kind from `kinds` and whose
    // other bits flag optional parts. The time is sent only when kTimeFollows is set; otherwise
    // the event has the previous event's time. The debris index is a signed delta from the
    // previous event's debris.
    void event() {
        using sandbox::RecordEvents;
        const std::uint8_t head = byte();
        const int kind = head & 3;
        if (head & RecordEvents::kTimeFollows) time_ = fixed<double>();
        debris_ += static_cast<int>(signedVarint());
        const bool created = kind == RecordEvents::kCreated;
        // Only a creation may name a new debris, and it must be the next index: creating debris 3
        // needs debris 0 to 2 known already. The ASSERT ends this event alone.
        ASSERT_EQ(created, debris_ == static_cast<int>(positions_.size())) << "debris " << debris_;
        // A new debris's position is a delta from the last creation's position, a known debris's
        // from its own last position.
        if (created) positions_.push_back(createdAt_);
        Millimetres& at = positions_.at(debris_);
        at = differences(at);
        static const char* kinds[] = {"created", "ground_contact", "removal_requested", "removed"};
        json e = {{"event", kinds[kind]}, {"time", time_}, {"position", metres(at)}};
        if (created) {
            // The next creation's position is a delta from this one.
            createdAt_ = at;
            // The setup number is sent as is, not as a delta.
            e["setup"] = varint();
            // The velocity is a delta from the previous creation's velocity, not from anything of
            // this debris.
            velocity_ = differences(velocity_);
            e["velocity"] = metres(velocity_);
            e["scheduled_ms"] = nullptr;
            // When kScheduled is set, the value is a delta from the last scheduled value told: 10
            // and then a delta of 3 give 13.
            if (head & RecordEvents::kScheduled) e["scheduled_ms"] = scheduled_ += signedVarint();
            e["on_schedule"] = (head & RecordEvents::kOnSchedule) != 0;
            // A kick set either repeats an earlier one by its number in kickSets_ or is told in
            // full: the directions, then each kick as a varint `told` whose half is the thruster
            // number, counted from 1, and whose low bit says a direction of its own follows;
            // without it the kick takes its thruster's entry in the directions. Example: 5 is
            // thruster 2 with its own direction, 4 is thruster 2 with directions_[1].
            if (head & RecordEvents::kKicksToldBefore) {
                const std::uint64_t number = varint();
                ASSERT_LT(number, kickSets_.size()) << "a kick set not told before";
                std::tie(directions_, kicks_) = kickSets_[number];
            } else {
                directions_ = json::array();
                for (std::uint64_t n = varint(); n > 0; --n) directions_.push_back(direction());
                kicks_ = json::array();
                for (std::uint64_t n = varint(); n > 0; --n) {
                    const std::uint64_t told = varint();
                    const int thruster = static_cast<int>(told / 2);
                    kicks_.push_back({{"thruster", thruster},
                                      {"direction", told % 2 ? direction() : directions_.at(thruster - 1)}});
                }
                // Only sets told in full get numbers, in order, and no more than kMostKickSets of
                // them, so writer and reader must stop numbering at the same count.
                if (kickSets_.size() < RecordEvents::kMostKickSets) kickSets_.emplace_back(directions_, kicks_);
            }
            e["directions"] = directions_;
            e["thruster_directions"] = kicks_;
            // The name defaults to "debris" and the index plus one; kNamed replaces it with a
            // varint length and that many raw bytes.
            names_.push_back("debris" + std::to_string(debris_ + 1));
            if (head & RecordEvents::kNamed) names_.back() = text(varint());
        } else if (kind == RecordEvents::kGroundContact) {
            // Both speeds are absolute, signed thousandths of a metre per second.
            e["impact_speed"] = signedVarint() / 1000.0;
            e["speed_after"] = signedVarint() / 1000.0;
        } else if (kind == RecordEvents::kRemovalRequested) {
            // Two bits at kRuleShift: 1 is the rest rule, 2 the time rule, anything else gives
            // null.
            const int rule = (head >> RecordEvents::kRuleShift) & 3;
            e["rule"] = rule == 1 ? json("rest") : rule == 2 ? json("time") : json();
            if (rule == 1) e["airspeed"] = signedVarint() / 1000.0;
            // The vessel count is a delta from the previous time-rule request's count.
            if (rule == 2) e["vessel_count"] = vesselCount_ += signedVarint();
            // A running total over all removal requests, in thousandths, each event sending only
            // its change.
            e["post_step_sum"] = (stepSum_ += signedVarint()) / 1000.0;
        }
        // Events of every kind name the vessel by the name its debris got at creation.
        e["vessel"] = names_.at(debris_);
        events.push_back(std::move(e));
    }

    // The last event's time, reused by events that send none.
    double time_ = 0;
    // Before the first event -1, so the first delta is the first index plus one.
    int debris_ = -1;
    // Each debris's last position in millimetres, indexed by debris; its size is also the next
    // index a creation must use.
    std::vector<Millimetres> positions_;
    std::vector<std::string> names_;
    // The last creation's position and velocity, from which the next creation's are deltas.
    Millimetres createdAt_{}, velocity_{};
    // Running values for scheduled ms, vessel count and post-step sum.
    std::int64_t scheduled_ = 0, vesselCount_ = 0, stepSum_ = 0;
    json directions_ = json::array(), kicks_ = json::array();
    // Kick sets in the order they were told in full; a repeat refers to one by its position here.
    std::vector<std::pair<json, json>> kickSets_;
};

// Equal but for quantities the record holds in thousandths; times exact.
void expectSameEvent(const json& recorded, const json& expected, const std::string& where = "") {
    // Numbers match within half a thousandth plus slack for double rounding, except under a key
    // named "time", which falls through to exact equality. The last segment after '.' decides:
    // "event 12.time" is exact, "event 12.position.1" near. With no '.', rfind gives npos and npos
    // + 1 wraps to 0, so the whole path is taken.
    if (expected.is_number() && where.substr(where.rfind('.') + 1) != "time") {
        ASSERT_TRUE(recorded.is_number()) << where << ": " << recorded;
        EXPECT_NEAR(recorded.get<double>(), expected.get<double>(), 0.0005 + 1e-9) << where;
    } else if (expected.is_object() || expected.is_array()) {
        // Sizes first, so a recorded side with keys or items added or missing fails before the
        // walk below.
        ASSERT_EQ(recorded.size(), expected.size()) << where << ": " << recorded << " against " << expected;
        for (auto it = expected.begin(); it != expected.end(); ++it) {
            // Path segments are object keys or array indexes, so a failure names e.g. "event
            // 7.thruster_directions.0.direction.2".
            const std::string key = expected.is_object() ? it.key() : std::to_string(it - expected.begin());
            const json& mine = expected.is_object() ? recorded.at(it.key()) : recorded.at(it - expected.begin());
            expectSameEvent(mine, it.value(), where + "." + key);
        }
    } else {
        // Strings, booleans and null must be equal exactly.
        EXPECT_EQ(recorded, expected) << where;
    }
}

// One parsed record: its head and end lines, the payload of each mesh and setup line, and the
// event and frame readers, fed block by block.
struct RecordLines {
    json head, end;
    std::vector<json> meshes, setups;
    EventReader events;
    FrameReader frames;
};

// The first line is the head; each later line is one object whose key names its kind. Frame and
// event blocks are base64 text of a zlib or gzip stream, handed to their readers in file order so
// each reader checks that its blocks follow on. Warning lines are allowed and ignored; any other
// kind fails the test.
RecordLines readRecord(const std::string& text) {
    RecordLines record;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);
    record.head = json::parse(line);
    while (std::getline(lines, line)) {
        // Nothing may follow the end line.
        EXPECT_TRUE(record.end.is_null()) << "a line after the end: " << line;
        const json entry = json::parse(line);
        if (entry.contains("mesh")) record.meshes.push_back(entry["mesh"]);
        else if (entry.contains("setup")) record.setups.push_back(entry["setup"]);
        else if (entry.contains("end")) record.end = entry["end"];
        else if (entry.contains("frames")) {
            const json& frames = entry["frames"];
            record.frames.block(inflated(fromBase64(frames["deflate"])), frames["first"], frames["count"]);
        } else if (entry.contains("events")) {
            const json& events = entry["events"];
            record.events.block(inflated(fromBase64(events["deflate"])), events["first"], events["count"]);
        } else if (!entry.contains("warning")) ADD_FAILURE() << "a line of no known kind: " << line;
    }
    return record;
}

// Position rows of --csv, by debris name and time (printed to 9 digits).
using CsvRows = std::map<std::string, std::map<double, std::array<double, 3>>>;
// Keeps the first five fields of a row, time, name, x, y and z; later columns are ignored. Times
// become double keys, so callers look a time up with a tolerance; a repeated time for one name
// keeps the later row.
CsvRows csvPositions(const std::string& text) {
    CsvRows rows;
    std::istringstream lines(text);
    std::string line;
    std::getline(lines, line);  // the header
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string time, name, x, y, z;
        std::getline(fields, time, ','), std::getline(fields, name, ','), std::getline(fields, x, ',');
        std::getline(fields, y, ','), std::getline(fields, z, ',');
        rows[name][std::stod(time)] = {std::stod(x), std::stod(y), std::stod(z)};
    }
    return rows;
}

TEST(RunRecordTest, HoldsTheEventsOfJsonEachSetupOnceAndFramesExactToTheMillimetre) {
    // Both outputs go to the scratch folder.
    const fs::path path = scratchFolder() / "run.jsonl", csv = scratchFolder() / "run.csv";
    const SandboxRun run = runSandbox("--seed 3 -n 4 --json --frame-rate 10 --csv " + csv.string() +
                                      " --record " + path.string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const RecordLines record = readRecord(slurp(path));
    EXPECT_EQ(record.head["format"], "hulkfall-run-record");
    EXPECT_EQ(record.head["version"], sandbox::kRecordVersion);
    EXPECT_EQ(record.head["frame_rate"], 10.0);
    EXPECT_EQ(record.head["run"]["seed"], 3);
    ASSERT_TRUE(record.end.is_object()) << "no end line";

    // The events are those of --json; a creation names its setup where
    // --json summarises its meshes, and gives the directions the host kept.
    std::vector<json> events, created;
    // Keeps the debris events of --json in order, dropping the run, summary and end lines.
    // Creations lose "meshes", since the record names a setup instead, and are also kept apart, in
    // order, so that `created` is indexed by debris below.
    for (json event : jsonLines(run.out))
        if (event["event"] != "run" && event["event"] != "summary" && event["event"] != "end") {
            if (event["event"] == "created") {
                event.erase("meshes");
                created.push_back(event);
            }
            events.push_back(event);
        }
    std::vector<json> recorded;
    // Each recorded creation must name setup 0, the only one, and its last kick's direction must
    // be its thruster's entry in the directions, thrusters counting from 1. Setup and directions
    // are then dropped, as --json has neither.
    for (json event : record.events.events) {
        if (event["event"] == "created") {
            EXPECT_EQ(event["setup"], 0);
            const json& kicks = event["thruster_directions"];
            ASSERT_FALSE(kicks.empty());
            EXPECT_EQ(event["directions"].at(kicks.back()["thruster"].get<int>() - 1), kicks.back()["direction"]);
            event.erase("setup"), event.erase("directions");
        }
        recorded.push_back(event);
    }
    // Compared as one array: the number of events first, then every field.
    expectSameEvent(recorded, events);

    // Four debris with four kicks share one setup, which names the mesh.
    ASSERT_EQ(record.setups.size(), 1u);
    const json& setup = record.setups[0];
    for (const char* field : {"size", "empty_mass", "camera_offset", "touchdown_points", "tanks", "thrusters", "streams"})
        EXPECT_TRUE(setup.contains(field)) << field;
    for (const json& stream : setup["streams"])
        for (const char* field : {"rate", "lifetime", "growth_rate", "level_map", "atmos_map", "lighting"})
            EXPECT_TRUE(stream.contains(field)) << field;
    ASSERT_EQ(record.meshes.size(), 1u);
    // The setup lists the one mesh line by its index, and that mesh was read.
    EXPECT_EQ(setup["meshes"], json::array({record.meshes[0]["index"]}));
    EXPECT_TRUE(record.meshes[0]["read"].get<bool>());

    // A frame every tenth of a second of simulated time, the first at once
    // with every debris as created: where the run put it, at rest, its
    // thrusters full on and its tanks full.
    const std::vector<DecodedFrame>& frames = record.frames.frames;
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames.front().time, 0);
    // Consecutive frames lie at least a tenth of a second apart, less 0.01 s and rounding slack.
    for (std::size_t f = 1; f < frames.size(); ++f) EXPECT_GE(frames[f].time - frames[f - 1].time, 0.1 - 0.01 - 1e-9);
    // At least ten frames per simulated second: an end at 12.34 s needs 123, the cast truncating.
    EXPECT_GE(frames.size(), static_cast<std::size_t>(record.end["time"].get<double>() * 10));
    ASSERT_EQ(frames.front().samples.size(), 4u);
    for (const auto& [debris, sample] : frames.front().samples) {
        SCOPED_TRACE("debris " + std::to_string(debris));
        for (int k = 0; k < 3; ++k) {
            // Millimetres from the creation's metres, rounded: 1.2344 m gives 1234.
            EXPECT_EQ(sample.motion[k], std::llround(created.at(debris)["position"][k].get<double>() * 1000));
            EXPECT_EQ(sample.motion[3 + k], 0);
        }
        // Every thruster at level 1.
        EXPECT_EQ(sample.levelValues, std::vector<float>(setup["thrusters"].size(), 1.0f));
        ASSERT_EQ(sample.grams.size(), setup["tanks"].size());
        for (std::size_t t = 0; t < sample.grams.size(); ++t)
            EXPECT_EQ(sample.grams[t], std::llround(setup["tanks"][t]["capacity"].get<double>() * 1000));
    }

    // Every position is the CSV's to the millimetre; tanks only burn.
    const auto rows = csvPositions(slurp(csv));
    std::size_t compared = 0;
    std::map<int, std::int64_t> lastMass;
    for (const DecodedFrame& frame : frames)
        for (const auto& [debris, sample] : frame.samples) {
            const std::string name = created.at(debris)["vessel"];
            // The CSV row at the frame's time, found within a microsecond either side.
            const auto row = rows.at(name).lower_bound(frame.time - 1e-6);
            ASSERT_TRUE(row != rows.at(name).end() && row->first < frame.time + 1e-6) << name << " at " << frame.time;
            // Half a millimetre, the record's rounding, plus slack for the CSV's printed digits.
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(sample.motion[k] / 1000.0, row->second[k], 0.0005 + 1e-7);
            ++compared;
            // Only the first tank is followed: its mass may stay or fall between samples, never
            // rise.
            const std::int64_t mass = sample.grams.at(0);
            if (lastMass.count(debris)) {
                EXPECT_LE(mass, lastMass[debris]) << name << " at " << frame.time;
            }
            lastMass[debris] = mass;
        }
    // More than five comparisons per debris on average over the four.
    EXPECT_GT(compared, 4 * 5u);
    // Each debris's last sampled mass must be below its full mass in the first frame.
    for (const auto& [debris, sample] : frames.front().samples)
        EXPECT_LT(lastMass[debris], sample.grams.at(0)) << "the burst burnt nothing";
}

// A debris that lies still is not sampled again until it moves: the last
// vessel is never removed, and a long run after it landed costs a frame
// time each, not a sample each.
TEST(RunRecordTest, ADebrisAtRestCostsNoSamples) {
    const fs::path path = scratchFolder() / "alone.jsonl";
    // One debris, alone, is never removed and lies still for most of the minute.
    const SandboxRun run = runSandbox("--seed 3 --alone -n 1 --time-limit 60 --record " + path.string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const RecordLines record = readRecord(slurp(path));
    const std::vector<DecodedFrame>& frames = record.frames.frames;
    std::size_t samples = 0;
    for (const DecodedFrame& frame : frames) samples += frame.samples.size();
    ASSERT_GT(frames.size(), 30u * 50);  // 30 frames a second for a minute
    EXPECT_GT(samples, 10u);              // it fell
    // Far fewer samples than frames: only frames while it moved carry one.
    EXPECT_LT(samples, frames.size() / 10) << "a debris at rest is sampled at every frame";
}

// The page's writer and its viewer find the page's elements by the same ids.
TEST(RunRecordTest, ThePageIdsAreTheViewersOwn) {
    // Ids are gathered into multisets, so an id given twice on one side shows up as a difference.
    const std::string viewerIds = slurp(fs::path(SOURCE_ROOT) / "viewer/src/page_ids.js");
    // Only single-quoted strings that begin with "hulkfall-" count as ids.
    const std::regex quoted("'(hulkfall-[a-z-]+)'");
    std::multiset<std::string> inViewer, inWriter;
    for (auto it = std::sregex_iterator(viewerIds.begin(), viewerIds.end(), quoted); it != std::sregex_iterator(); ++it)
        inViewer.insert((*it)[1]);
    for (const char* id : sandbox::page_ids::kAll) inWriter.insert(id);
    EXPECT_EQ(inViewer, inWriter);
    // The page's head names the record by its id.
    EXPECT_NE(sandbox::replayPageHead().find(std::string("id=\"") + sandbox::page_ids::kRecord + "\""),
              std::string::npos);
}

TEST(RunRecordTest, ThePageHoldsTheSameLinesGzippedInBase64) {
    if (!VIEWER_BUILT) GTEST_SKIP() << "the page's viewer is not built";
    const fs::path record = scratchFolder() / "run.jsonl", page = scratchFolder() / "run.html";
    const SandboxRun run = runSandbox("--seed 4 -n 3 --record " + record.string() + " --html " + page.string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const std::string html = slurp(page);
    const std::string head = sandbox::replayPageHead();
    // The page begins with exactly the head the writer gives.
    ASSERT_EQ(html.compare(0, head.size(), head), 0);
    // The held text runs from the head's end to the first closing script tag.
    const std::size_t end = html.find("</script>", head.size());
    ASSERT_NE(end, std::string::npos);
    const std::string held = html.substr(head.size(), end - head.size());
    // Nothing but base64 digits and '=' in between.
    EXPECT_EQ(held.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    // Decoded and inflated, it is the record file byte for byte.
    EXPECT_EQ(inflated(fromBase64(held)), slurp(record));
}

TEST(RunRecordTest, PackingStreamsWhatItIsGivenInAnyPieces) {
    const struct {
        std::string bytes, text;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\xff\x00\x10", 3), "/wAQ"}};
    // One byte gives two digits and "==", two give three and "=", three give four with no padding,
    // and none gives nothing.
    for (const auto& c : cases) EXPECT_EQ(sandbox::base64(c.bytes.data(), c.bytes.size()), c.text);

    std::string bytes;
    // 100000 bytes of a fixed pattern, the same every run.
    for (int i = 0; i < 100000; ++i) bytes += static_cast<char>((i * 7919) % 251);
    // Each piece size, down to single bytes, must give the same output as any other.
    for (const std::size_t piece : {1u, 2u, 5u, 4096u}) {
        SCOPED_TRACE("pieces of " + std::to_string(piece));
        std::string text, packed;
        // The gzip stream's output is handed part by part to the base64 stream, and also kept
        // whole for the checks.
        sandbox::Base64Stream base64([&](std::string_view part) { text.append(part); });
        sandbox::DeflateStream gzip(sandbox::Wrapping::Gzip, 1, [&](std::string_view part) {
            packed.append(part);
            base64.add(part);
        });
        for (std::size_t at = 0; at < bytes.size(); at += piece)
            gzip.add(std::string_view(bytes).substr(at, piece));
        // gzip finishes first, so its last parts reach base64 before base64 writes its own last
        // group.
        gzip.finish();
        base64.finish();
        // The streamed text equals one-shot base64 of all the packed bytes, whatever the split.
        EXPECT_EQ(text, sandbox::base64(packed.data(), packed.size()));
        EXPECT_EQ(inflated(packed), bytes);
    }
    // The one-shot deflate at level 9 also comes back whole; inflated takes either wrapping.
    EXPECT_EQ(inflated(sandbox::deflated(bytes, 9)), bytes);
}

// Blocks hold whole frames, number them on, and split when large; a
// sample holds only what changed.
TEST(RunRecordTest, FramesSayOnlyWhatChangedInBlocksThatFollowOn) {
    FrameReader reader;
    // Each finished block arrives packed, with its first frame's number and its frame count, and
    // goes straight to the reader, which checks that blocks follow on.
    sandbox::RecordFrames frames([&](std::string_view packed, std::size_t first, std::size_t count) {
        reader.block(inflated(std::string(packed)), first, count);
    });
    standin::VesselMotion motion;
    // Two thrusters and one tank, the same for every debris.
    motion.thrusterCount = 2, motion.tankCount = 1;
    motion.thrusterLevels = {1, 0.5f};
    motion.tankMasses = {100};
    // 400 frames of 500 debris are 200000 samples.
    const int kFrames = 400, kDebris = 500;  // several blocks' worth
    for (int f = 0; f < kFrames; ++f) {
        frames.openFrame(f * 0.1);
        for (int d = 0; d < kDebris; ++d) {
            standin::VesselMotion m = motion;
            // Debris 0 falls through frame 9 and then lies still; the rest move on.
            const int moving = d == 0 ? std::min(f, 10) : f;
            // Example: frame 3 of the last debris gives y = 1000 - 0.3703701 = 999.6296299 m,
            // which rounds to 999630 mm.
            m.position = {d * 1.0, 1000 - moving * 0.1234567, -d * 0.0015};
            // -1.2345 m/s, which the record holds as -1235 mm/s, as checked below.
            m.velocity = {0, -1.2345, 0};
            // From frame 20 on, debris 0's tank holds 90 instead of 100: a change in a frame where
            // nothing else of it changes.
            if (d == 0 && f >= 20) m.tankMasses[0] = 90;  // burns once while still
            frames.sample(d, m);
        }
    }
    // finish sends the last block, however few frames it holds.
    frames.finish();

    ASSERT_EQ(reader.frames.size(), std::size_t(kFrames));
    std::size_t samplesOfFirst = 0;
    for (int f = 0; f < kFrames; ++f) {
        const DecodedFrame& frame = reader.frames[f];
        EXPECT_DOUBLE_EQ(frame.time, f * 0.1);
        const auto first = frame.samples.find(0);
        if (first != frame.samples.end()) ++samplesOfFirst;
        // Frame 20's sample of debris 0 carries the masses alone: not moved, levels not resent,
        // and 90 is held as 90000 g.
        if (f == 20) {
            ASSERT_NE(first, frame.samples.end());
            EXPECT_FALSE(first->second.moved);
            EXPECT_FALSE(first->second.levels);
            EXPECT_EQ(first->second.grams, std::vector<std::int64_t>{90000});
        }
        ASSERT_EQ(frame.samples.count(kDebris - 1), 1u);
        const DecodedSample& last = frame.samples.at(kDebris - 1);
        EXPECT_EQ(last.moved, true);
        // The levels never change, so only the first sample sends them.
        EXPECT_EQ(last.levels, f == 0);
        EXPECT_EQ(last.motion[1], std::llround((1000 - f * 0.1234567) * 1000));
        EXPECT_EQ(last.motion[2], std::llround(-(kDebris - 1) * 0.0015 * 1000));
        EXPECT_EQ(last.motion[4], -1235);
    }
    EXPECT_EQ(samplesOfFirst, 12u);  // frames 0 to 10, and the burn
}

// Every field of every kind of event comes back as --json has it, to the
// thousandth, in blocks that follow on: kicks told once and numbered, a kick off its thruster's direction, names other than the
// debris's number, each removal rule.
TEST(RunRecordTest, EventsComeBackAsJsonHasThemInBlocksThatFollowOn) {
    EventReader reader;
    std::size_t blocks = 0;
    // Counting blocks shows the events spanned more than one.
    sandbox::RecordEvents packer([&](std::string_view packed, std::size_t first, std::size_t count) {
        reader.block(inflated(std::string(packed)), first, count);
        ++blocks;
    });
    std::vector<json> expected;
    std::vector<std::string> names;
    const int kDebris = 30000;  // more than a block's worth
    names.reserve(kDebris);
    for (int d = 0; d < kDebris; ++d) {
        // Debris 2 gets a name other than its number, with bytes beyond ASCII, so it goes out as
        // text under kNamed.
        names.push_back(d == 2 ? "sp\xC3\xA4ter" : "debris" + std::to_string(d + 1));
        sandbox::VesselCreated e{};
        // Integer division: seven creations in a row share a time, d = 7 to 13 all at 0.01 s, so
        // most creations send no time.
        e.time = d / 7 * 0.01;
        e.debrisIndex = d;
        e.vessel = names.back();
        // Positions and velocities that vary with d, giving deltas of both signs; the velocity is
        // nonzero for every third debris.
        e.position = {d * 0.0123, 3 + (d % 5) * 0.1, -1.5};
        e.velocity = {0, d % 3 == 0 ? -2.5 : 0, 0};
        standin::ThrusterView kick{}, fixed{};
        kick.id = 1, fixed.id = 2;
        // x runs through -4 to 2, so seven kick directions come round in turn.
        kick.direction = {-4.0 + d % 7, 5, 4};  // seven kicks, in turn
        fixed.direction = {1, 0, 0};
        e.setup.thrusters = {kick, fixed};
        // Debris 5 alone kicks off its thruster's direction, so that kick carries a direction of
        // its own.
        e.directions = {{1, d == 5 ? VECTOR3{0.25, 0, -0.5} : kick.direction}};
        // Every fourth debris from d = 1 has no schedule, so its scheduled_ms is null; d = 4 has
        // 10.
        if (d % 4 != 1) e.scheduledMs = 2 + 2 * d;
        // Every tenth debris from d = 3 is off schedule.
        e.onSchedule = d % 10 != 3;
        // Setups alternate between 0 and 1.
        packer.created(e, static_cast<std::size_t>(d % 2));
        json j = sandbox::creationJson(e);
        j["setup"] = d % 2;
        // The expected directions are the setup's two thruster directions, against which the kicks
        // are told.
        j["directions"] = {sandbox::vectorJson(kick.direction), sandbox::vectorJson(fixed.direction)};
        expected.push_back(j);
    }
    // Contacts at 1 + d/1000 s and removals one second later, so times keep rising through the
    // second pass.
    const auto later = [](int d, int n) { return 1.0 + d * 0.001 + n; };
    for (int d = 0; d < kDebris; ++d) {
        const VECTOR3 ground = {d * 0.0123 + 0.5, 0, -1.5 + 0.25};
        // Every third debris touches the ground.
        if (d % 3 == 0) {
            const sandbox::GroundContact contact{later(d, 0), d, names[d], ground, 8.4043, 2.7883};
            packer.groundContact(contact);
            expected.push_back(sandbox::toJson(contact));
        }
        sandbox::RemovalRequested request{later(d, 1), d, names[d], ground, sandbox::RemovalReason::Unknown, {}, 0};
        // Rest for d mod 3 = 0, time for 1, and no rule for 2, which reads back as null.
        request.reason = d % 3 == 0 ? sandbox::RemovalReason::Rest
                         : d % 3 == 1 ? sandbox::RemovalReason::Time
                                      : sandbox::RemovalReason::Unknown;
        request.answers.airspeed = 0.9734 + d * 1e-4;
        // The vessel count falls by one per debris and the step sum rises by 0.01.
        request.answers.vesselCount = static_cast<unsigned>(kDebris + 1 - d);
        request.postStepLengthSum = 6000.0 + d * 0.01;
        packer.removalRequested(request);
        expected.push_back(sandbox::toJson(request));
        const sandbox::VesselRemoved removed{later(d, 1), d, names[d], ground};
        packer.removed(removed);
        expected.push_back(sandbox::toJson(removed));
    }
    packer.flush();
    // At least two blocks, so following on across a block's end is checked.
    EXPECT_GE(blocks, 2u);
    ASSERT_EQ(reader.events.size(), expected.size());
    for (std::size_t e = 0; e < expected.size(); ++e) {
        expectSameEvent(reader.events[e], expected[e], "event " + std::to_string(e));
        // Stops at the first event that differs, so one fault does not give thousands of failures.
        if (::testing::Test::HasFailure()) break;
    }
}

// Text from outside reaches the text outputs and the JSON ones alike: each
// maximal subpart of what is not well-formed UTF-8 becomes one U+FFFD, and
// nothing else changes.
TEST(TextFormatTest, BytesOutsideWellFormedUtf8BecomeReplacementCharactersInTextAndJsonAlike) {
    // The UTF-8 encoding of U+FFFD.
    const std::string r = "\xEF\xBF\xBD";
    const struct {
        const char* name;
        std::string text, valid;
    } cases[] = {
        {"plain", "debris7", "debris7"},
        {"wellFormed", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x80", "\xC3\xA9t\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x9A\x80"},
        {"loneByte", "bad\xff.toml", "bad" + r + ".toml"},
        {"continuationAlone", "a\x80" "b", "a" + r + "b"},
        {"cutShort", "a\xE2\x82", "a" + r},
        {"overlong", "\xC0\xAF", r + r},
        {"surrogate", "\xED\xA0\x80", r + r + r},
        {"beyondUnicode", "\xF4\x90\x80\x80", r + r + r + r},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // validUtf8 serves the text outputs and jsonText the JSON ones, where the string comes
        // back in quotes with the same replacements.
        EXPECT_EQ(sandbox::validUtf8(c.text), c.valid);
        EXPECT_EQ(sandbox::jsonText(nlohmann::json(c.text)), "\"" + c.valid + "\"");
    }
}

}  // namespace
