// The events of the run record, packed small: a debris's creation, ground
// contacts, removal request and removal, most of a big run's record.
//
// Events are gathered into blocks of about kBlockBytes, each one zlib
// stream, numbered on across blocks: smaller than the frames' blocks, so
// that a reader of a run as it goes (the page's own runs) sees creations
// come in a big burst of them. Quantities are whole thousandths, as the
// frames hold them: positions in mm, speeds in mm/s, the step-length sum
// in ms, directions in thousandths; times are exact. A debris's position
// is written as the difference from its previous event's (a creation's:
// from the previous creation's), so a removal where its request was costs
// three bytes.
//
// The bytes of an event, little-endian:
//   head        byte: bits 0-1 what (0 created, 1 ground contact,
//                 2 removal requested, 3 removed); bit 2 the time
//                 follows, else it is the previous event's (the first
//                 event of a block always has it); bits 3-7 below
//   time        float64, simulated s, when bit 2 is set
//   debris      zigzag varint, its number less the previous event's
//                 (-1 before the first event)
//   position    three zigzag varints, mm, as said above
//   created     setup: varint, the record's setup number
//               velocity: three zigzag varints, mm/s, less the previous
//                 creation's (0 at first)
//               bit 3: scheduled: zigzag varint, its millisecond less the
//                 previous scheduled creation's (0 at first)
//               bit 4: on schedule
//               kicks: bit 5: a set told before: varint, its number; else
//                 the set: varint count, per setup thruster its direction,
//                 three zigzag varints; varint count, per kick a varint,
//                 its thruster's number times two, plus one where the
//                 kick's direction follows (three zigzag varints), which
//                 is otherwise its thruster's. Sets are numbered from 0 as
//                 they first come, the first kMostKickSets of them: the
//                 module draws its kicks from few directions.
//               bit 6: name: varint length, UTF-8 bytes; else the
//                 debris is named "debris" and its number from 1
//   ground      impact speed, speed after: zigzag varints, mm/s
//   request     bits 3-4 the rule (0 none the host saw, 1 rest, 2 time);
//                 rest: airspeed, zigzag varint, mm/s; time: the vessel
//                 count, zigzag varint, less the previous time rule
//                 request's (0 at first); then the step-length sum,
//                 zigzag varint, ms, less the previous request's
//   removed     nothing more
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "run_events.h"

namespace sandbox {

class RecordEvents {
public:
    static constexpr std::size_t kBlockBytes = 64 * 1024;
    enum Kind : std::uint8_t { kCreated = 0, kGroundContact = 1, kRemovalRequested = 2, kRemoved = 3 };
    enum Flag : std::uint8_t {
        kTimeFollows = 1 << 2,
        kScheduled = 1 << 3,
        kOnSchedule = 1 << 4,
        kKicksToldBefore = 1 << 5,
        kNamed = 1 << 6,
    };
    static constexpr int kRuleShift = 3;
    static constexpr std::size_t kMostKickSets = 1 << 16;

    // `out` gets each block's zlib stream with the number of its first
    // event and its event count.
    using BlockOut = std::function<void(std::string_view packed, std::size_t firstEvent, std::size_t events)>;
    explicit RecordEvents(BlockOut out) : out_(std::move(out)) {}

    void created(const VesselCreated& event, std::size_t setup);
    void groundContact(const GroundContact& event);
    void removalRequested(const RemovalRequested& event);
    void removed(const VesselRemoved& event);
    // Hands on the events not yet handed on: before any other line of the
    // record, which must come after them.
    void flush();

private:
    using Millimetres = std::array<std::int64_t, 3>;
    void head(std::uint8_t kindAndFlags, double time, int debris);
    void position(int debris, const VECTOR3& position);
    void added();

    BlockOut out_;
    std::string block_;  // events not yet packed
    std::size_t eventsDone_ = 0, blockFirst_ = 0;
    double lastTime_ = 0;
    int lastDebris_ = -1;
    std::vector<Millimetres> positions_;  // of each debris's last event
    Millimetres lastCreatedAt_{}, lastVelocity_{};
    long lastScheduledMs_ = 0;
    std::int64_t lastVesselCount_ = 0, lastStepSumMs_ = 0;
    std::unordered_map<std::string, std::uint32_t> kickSets_;  // by their written bytes
};

}  // namespace sandbox
