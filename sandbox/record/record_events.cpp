/*
 * Encodes each run event into the pending block as the header lays out. It keeps the previous
 * event's time and debris number, plus the previous creation's position and velocity, the
 * scheduled millisecond, the vessel count and the step sum, so that fields are written as
 * differences. Every public event method ends in added, which counts the event and packs the block
 * with deflated once it reaches kBlockBytes. head and position serve the three kinds that follow a
 * creation, with positions_ holding each debris's last position.
 */
#include "record/record_events.h"

#include <algorithm>

#include "record/byte_writer.h"
#include "record/packing.h"

namespace sandbox {

namespace {

// An event's fixed part at most: head, time, debris, position, and a
// creation's setup, velocity and millisecond (a request's fields are fewer).
using Bytes = ByteWriter<1 + kFloat64Bytes + kVarintMost + 3 * kVarintMost + kVarintMost + 3 * kVarintMost + kVarintMost>;
// A direction, with the number of the thruster it is set on.
using DirectionBytes = ByteWriter<4 * kVarintMost>;

bool sameVector(const VECTOR3& a, const VECTOR3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

std::string defaultName(int debris) { return "debris" + std::to_string(debris + 1); }

void writeVector(DirectionBytes& bytes, const VECTOR3& v) {
    bytes.zigzag(thousandths(v.x)), bytes.zigzag(thousandths(v.y)), bytes.zigzag(thousandths(v.z));
}

// The part every event starts with; the time only where it changed.
template <typename Writer>
void writeHead(Writer& bytes, std::uint8_t kindAndFlags, double time, bool timeFollows, int debrisStep) {
    bytes.byte(static_cast<char>(kindAndFlags | (timeFollows ? RecordEvents::kTimeFollows : 0)));
    if (timeFollows) bytes.littleEndian(time);
    bytes.zigzag(debrisStep);
}

}  // namespace

void RecordEvents::created(const VesselCreated& e, std::size_t setup) {
    const int debris = e.debrisIndex;
    // Events with a negative debris index are dropped and not counted.
    if (debris < 0) return;
    // Indices skipped by the resize start at zero, so their first event writes its full position.
    if (static_cast<std::size_t>(debris) >= positions_.size()) positions_.resize(debris + 1);

    // The kick set's bytes, which are its key among those told before.
    std::string kicks;
    {
        DirectionBytes count;
        count.varint(e.setup.thrusters.size());
        count.appendTo(kicks);
        for (const standin::ThrusterView& t : e.setup.thrusters) {
            DirectionBytes direction;
            writeVector(direction, t.direction);
            direction.appendTo(kicks);
        }
        // Resetting count empties it, so appendTo writes only the kick count; without the reset,
        // the thruster count would be written again ahead of it.
        count = {};
        count.varint(e.directions.size());
        count.appendTo(kicks);
        // A kick is most often its thruster's direction, which came just before.
        for (const ThrusterDirection& kick : e.directions) {
            const auto thruster = static_cast<std::size_t>(kick.thruster);
            // Thrusters count from 1. For example, a kick on thruster 3 with that thruster's
            // direction writes 6; with another direction it writes 7, then three values. A
            // negative thruster number writes as 0 or 1.
            const bool told = thruster >= 1 && thruster <= e.setup.thrusters.size() &&
                              sameVector(kick.direction, e.setup.thrusters[thruster - 1].direction);
            DirectionBytes direction;
            direction.varint(static_cast<std::uint64_t>(std::max(kick.thruster, 0)) * 2 + (told ? 0 : 1));
            if (!told) writeVector(direction, kick.direction);
            direction.appendTo(kicks);
        }
    }
    const auto toldBefore = kickSets_.find(kicks);
    // Debris index 4 named "debris5" writes no name; any other name sets kNamed and is written in
    // full.
    const bool named = e.vessel != defaultName(debris);

    std::uint8_t flags = kCreated;
    if (e.scheduledMs) flags |= kScheduled;
    if (e.onSchedule) flags |= kOnSchedule;
    if (toldBefore != kickSets_.end()) flags |= kKicksToldBefore;
    if (named) flags |= kNamed;

    Bytes bytes;
    // block_ is empty at the start of each block, so its first event always carries the time.
    const bool timeFollows = block_.empty() || e.time != lastTime_;
    writeHead(bytes, flags, e.time, timeFollows, debris - lastDebris_);
    const Millimetres at = {thousandths(e.position.x), thousandths(e.position.y), thousandths(e.position.z)};
    // A creation's position is relative to the previous creation, not to this debris's last event;
    // its velocity is relative to the previous creation's velocity.
    for (std::size_t k = 0; k < 3; ++k) bytes.zigzag(at[k] - lastCreatedAt_[k]);
    bytes.varint(setup);
    const Millimetres velocity = {thousandths(e.velocity.x), thousandths(e.velocity.y), thousandths(e.velocity.z)};
    for (std::size_t k = 0; k < 3; ++k) bytes.zigzag(velocity[k] - lastVelocity_[k]);
    // lastScheduledMs_ moves only on scheduled creations, so the difference is taken from the
    // previous scheduled one.
    if (e.scheduledMs) {
        bytes.zigzag(*e.scheduledMs - lastScheduledMs_);
        lastScheduledMs_ = *e.scheduledMs;
    }
    bytes.appendTo(block_);
    // A set seen before writes only its number. A new one writes its full bytes and, while fewer
    // than kMostKickSets are known, is numbered in order of arrival; past that, every new set is
    // written in full.
    if (toldBefore != kickSets_.end()) {
        DirectionBytes number;
        number.varint(toldBefore->second);
        number.appendTo(block_);
    } else {
        block_ += kicks;
        if (kickSets_.size() < kMostKickSets)
            kickSets_.emplace(std::move(kicks), static_cast<std::uint32_t>(kickSets_.size()));
    }
    if (named) {
        DirectionBytes length;
        length.varint(e.vessel.size());
        length.appendTo(block_);
        block_ += e.vessel;
    }

    lastTime_ = e.time;
    lastDebris_ = debris;
    // The creation becomes both this debris's base for its later events and the base for the next
    // creation's position.
    positions_[debris] = lastCreatedAt_ = at;
    lastVelocity_ = velocity;
    added();
}

// A debris's event after its creation: head and position.
void RecordEvents::head(std::uint8_t kindAndFlags, double time, int debris) {
    // A debris with no creation event gets a zeroed slot here, which position then reads.
    if (static_cast<std::size_t>(debris) >= positions_.size()) positions_.resize(debris + 1);
    Bytes bytes;
    const bool timeFollows = block_.empty() || time != lastTime_;
    writeHead(bytes, kindAndFlags, time, timeFollows, debris - lastDebris_);
    bytes.appendTo(block_);
    lastTime_ = time;
    lastDebris_ = debris;
}

void RecordEvents::position(int debris, const VECTOR3& position) {
    const Millimetres at = {thousandths(position.x), thousandths(position.y), thousandths(position.z)};
    // positions_ must already cover debris; each caller calls head first, which grows it.
    Millimetres& last = positions_[debris];
    Bytes bytes;
    for (std::size_t k = 0; k < 3; ++k) bytes.zigzag(at[k] - last[k]);
    bytes.appendTo(block_);
    last = at;
}

void RecordEvents::groundContact(const GroundContact& e) {
    if (e.debrisIndex < 0) return;
    head(kGroundContact, e.time, e.debrisIndex);
    position(e.debrisIndex, e.position);
    Bytes bytes;
    bytes.zigzag(thousandths(e.impactSpeed));
    bytes.zigzag(thousandths(e.speedAfter));
    bytes.appendTo(block_);
    added();
}

void RecordEvents::removalRequested(const RemovalRequested& e) {
    if (e.debrisIndex < 0) return;
    // Rule codes are 1 for rest, 2 for time and 0 for any other reason, shifted into bits 3-4 of
    // the head byte.
    const int rule = e.reason == RemovalReason::Rest ? 1 : e.reason == RemovalReason::Time ? 2 : 0;
    head(static_cast<std::uint8_t>(kRemovalRequested | (rule << kRuleShift)), e.time, e.debrisIndex);
    position(e.debrisIndex, e.position);
    Bytes bytes;
    if (e.reason == RemovalReason::Rest) bytes.zigzag(thousandths(e.answers.airspeed));
    if (e.reason == RemovalReason::Time) {
        // The vessel count differs only from the last time-rule request's, while the step sum
        // below differs from every request's.
        bytes.zigzag(e.answers.vesselCount - lastVesselCount_);
        lastVesselCount_ = e.answers.vesselCount;
    }
    // The sum is taken in seconds and stored in thousandths; for example, 1.5 writes 1500 less the
    // previous request's.
    const std::int64_t stepSum = thousandths(e.postStepLengthSum);
    bytes.zigzag(stepSum - lastStepSumMs_);
    lastStepSumMs_ = stepSum;
    bytes.appendTo(block_);
    added();
}

void RecordEvents::removed(const VesselRemoved& e) {
    if (e.debrisIndex < 0) return;
    head(kRemoved, e.time, e.debrisIndex);
    position(e.debrisIndex, e.position);
    added();
}

void RecordEvents::added() {
    ++eventsDone_;
    // The size is checked only after a whole event is appended, so a block can run past
    // kBlockBytes by one event and no event is split across blocks.
    if (block_.size() >= kBlockBytes) flush();
}

void RecordEvents::flush() {
    // Does nothing when no event was added since the last block.
    if (eventsDone_ == blockFirst_) return;
    // Level 1, as the frames: most of the gain at a fraction of the time.
    out_(deflated(block_, 1), blockFirst_, eventsDone_ - blockFirst_);
    // The difference bases such as lastDebris_ and positions_ are not reset, so a block's
    // differences continue from the previous block; only the time restarts. For example, a block
    // handed on with first 120 and count 80 leaves blockFirst_ at 200.
    block_.clear();
    blockFirst_ = eventsDone_;
}

}  // namespace sandbox
