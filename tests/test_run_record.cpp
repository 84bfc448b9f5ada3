// The run record hulkfall-sim writes for the replay page: the events of
// --json, a setup per debris, and frames that add up.
#include "sandbox_run.h"

#include <cstring>

#include "sinks/run_record.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::vector<unsigned char> fromBase64(const std::string& text) {
    std::vector<unsigned char> bytes;
    unsigned value = 0;
    int bits = 0;
    for (const char c : text) {
        const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        const char* found = c ? std::strchr(digits, c) : nullptr;
        if (!found) continue;  // padding
        value = (value << 6) | static_cast<unsigned>(found - digits);
        if ((bits += 6) >= 8) bytes.push_back(static_cast<unsigned char>(value >> (bits -= 8)));
    }
    return bytes;
}

template <typename Value>
std::vector<Value> unpacked(const json& packed) {
    const std::vector<unsigned char> bytes = fromBase64(packed.get<std::string>());
    EXPECT_EQ(bytes.size() % sizeof(Value), 0u);
    std::vector<Value> values(bytes.size() / sizeof(Value));
    std::memcpy(values.data(), bytes.data(), values.size() * sizeof(Value));  // little-endian here
    return values;
}

TEST(RunRecordTest, HoldsTheEventsOfJsonASetupPerDebrisAndFramesThatAddUp) {
    const fs::path path = scratchFolder() / "run.json";
    const SandboxRun run = runSandbox("--seed 3 -n 4 --json --frame-rate 10 --record " + path.string());
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const json record = json::parse(slurp(path));
    EXPECT_EQ(record["format"], "hulkfall-run-record");
    EXPECT_EQ(record["version"], sandbox::kRecordVersion);
    EXPECT_EQ(record["seed"], 3);
    EXPECT_EQ(record["frame_rate"], 10.0);

    std::vector<json> events;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        json event = json::parse(line);
        if (event["event"] != "run" && event["event"] != "summary" && event["event"] != "end")
            events.push_back(event);
    }
    EXPECT_EQ(record["events"], json(events));

    const json& debris = record["debris"];
    ASSERT_EQ(debris.size(), 4u);
    std::vector<std::size_t> strides;
    for (const json& d : debris) {
        strides.push_back(6 + d["thrusters"].size() + d["tanks"].size());
        for (const char* field : {"size", "empty_mass", "camera_offset", "touchdown_points", "streams", "meshes"})
            EXPECT_TRUE(d.contains(field)) << field;
        for (const json& stream : d["streams"])
            for (const char* field : {"rate", "lifetime", "growth_rate", "level_map", "atmos_map", "lighting"})
                EXPECT_TRUE(stream.contains(field)) << field;
    }
    const json& mesh = record["meshes"].at(0);
    EXPECT_TRUE(mesh["read"].get<bool>());
    for (const json& group : mesh["groups"]) {
        const std::vector<float> vertices = unpacked<float>(group["vertices"]);
        const std::vector<std::uint32_t> indices = unpacked<std::uint32_t>(group["indices"]);
        EXPECT_EQ(vertices.size() % 6, 0u);
        for (std::uint32_t index : indices) EXPECT_LT(index, vertices.size() / 6);
    }

    const json& frames = record["frames"];
    const std::vector<double> times = unpacked<double>(frames["time"]);
    const std::vector<std::uint32_t> first = unpacked<std::uint32_t>(frames["first"]);
    const std::vector<std::uint32_t> sampled = unpacked<std::uint32_t>(frames["debris"]);
    const std::vector<float> values = unpacked<float>(frames["values"]);
    ASSERT_EQ(times.size(), frames["count"].get<std::size_t>());
    ASSERT_EQ(first.size(), times.size() + 1);
    EXPECT_EQ(first.back(), sampled.size());
    // A frame every tenth of a second of simulated time, the first at once.
    const double end = record["end"]["time"];
    EXPECT_EQ(times.front(), 0);
    for (std::size_t f = 1; f < times.size(); ++f) EXPECT_GE(times[f] - times[f - 1], 0.1 - 0.01 - 1e-9);
    EXPECT_GE(times.size(), static_cast<std::size_t>(end * 10));
    std::size_t expected = 0;
    for (std::uint32_t d : sampled) expected += strides.at(d);
    EXPECT_EQ(values.size(), expected);
    EXPECT_EQ(first[1] - first[0], 4u);  // every debris in the first frame

    // The first frame is each debris as created: where the run put it, at
    // rest, both thrusters full, both tanks full; later frames burn the tanks.
    std::vector<json> created;
    for (const json& e : events)
        if (e["event"] == "created") created.push_back(e);
    ASSERT_EQ(created.size(), 4u);
    std::size_t offset = 0;
    std::vector<std::vector<float>> masses(4);
    for (std::size_t s = 0; s < sampled.size(); ++s) {
        const std::uint32_t d = sampled[s];
        const json& setup = debris[d];
        const std::size_t thrusters = setup["thrusters"].size(), tanks = setup["tanks"].size();
        const float* v = values.data() + offset;
        if (s < first[1]) {
            SCOPED_TRACE("debris " + std::to_string(d));
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(v[k], static_cast<float>(created[d]["position"][k].get<double>()));
                EXPECT_EQ(v[3 + k], 0.0f);
            }
            for (std::size_t t = 0; t < thrusters; ++t) EXPECT_EQ(v[6 + t], 1.0f);
            for (std::size_t t = 0; t < tanks; ++t)
                EXPECT_EQ(v[6 + thrusters + t], setup["tanks"][t]["capacity"].get<float>());
        }
        EXPECT_GE(v[1], 0.0f) << "below the ground in sample " << s;
        const float mass = v[6 + thrusters];
        if (!masses[d].empty()) {
            EXPECT_LE(mass, masses[d].back()) << "a tank filled up in sample " << s;
        }
        masses[d].push_back(mass);
        offset += 6 + thrusters + tanks;
    }
    for (const std::vector<float>& m : masses) EXPECT_LT(m.back(), m.front());  // the burst burnt
}

// The record's text cannot end the script element that holds it.
TEST(RunRecordTest, ThePageHoldsTheRecordSoThatNoTextInItEndsItsScript) {
    const std::string record = R"({"name":"</script><!-- <b>"})";
    const std::string page = sandbox::replayPage("viewer();", record);
    const std::string open = "<script type=\"application/json\" id=\"hulkfall-record\">";
    const std::size_t start = page.find(open) + open.size();
    const std::size_t end = page.find("</script>", start);
    ASSERT_NE(end, std::string::npos);
    const std::string held = page.substr(start, end - start);
    EXPECT_EQ(held.find('<'), std::string::npos) << held;
    EXPECT_EQ(json::parse(held), json::parse(record));
    EXPECT_NE(page.find("<script>viewer();</script>"), std::string::npos);
}

TEST(RunRecordTest, Base64AsBrowsersReadIt) {
    const struct {
        std::string bytes, text;
    } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {std::string("\xff\x00\x10", 3), "/wAQ"}};
    for (const auto& c : cases) EXPECT_EQ(sandbox::base64(c.bytes.data(), c.bytes.size()), c.text);
}

}  // namespace
