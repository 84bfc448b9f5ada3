#include "record/record_frames.h"

#include <cmath>
#include <cstring>

#include "record/packing.h"

namespace sandbox {

namespace {

// Each value goes in with one append: where the C++ library is not inlined
// (WebAssembly), a call per byte costs more than the encoding.
void putVarint(std::string& bytes, std::uint64_t value) {
    char encoded[10];
    std::size_t length = 0;
    while (value >= 0x80) {
        encoded[length++] = static_cast<char>((value & 0x7f) | 0x80);
        value >>= 7;
    }
    encoded[length++] = static_cast<char>(value);
    bytes.append(encoded, length);
}

void putSigned(std::string& bytes, std::int64_t value) {
    putVarint(bytes, (static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
}

template <typename Value>
void putLittleEndian(std::string& bytes, Value value) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof value);
    char encoded[sizeof value];
    for (std::size_t b = 0; b < sizeof value; ++b) encoded[b] = static_cast<char>((bits >> (8 * b)) & 0xff);
    bytes.append(encoded, sizeof value);
}

// Thousandths, whole: a position in mm, a velocity in mm/s, a mass in g.
// What no run
// reaches (beyond a billion km, or not a number) is held at the bounds.
std::int64_t thousandths(double value) {
    constexpr double kBound = 1e15;
    if (!(value > -kBound)) return value != value ? 0 : static_cast<std::int64_t>(-kBound);
    if (value * 1000 >= kBound) return static_cast<std::int64_t>(kBound);
    return std::llround(value * 1000);
}

}  // namespace

void RecordFrames::openFrame(double time) {
    if (frameOpen_) closeFrame();
    if (blockBytes_.size() >= kBlockBytes) packBlock();
    frameOpen_ = true;
    frameTime_ = time;
    frame_.clear();
    frameSamples_ = 0;
    lastDebris_ = -1;
}

void RecordFrames::sample(int debris, const standin::VesselMotion& m) {
    if (!frameOpen_ || debris < 0) return;
    if (static_cast<std::size_t>(debris) >= previous_.size()) previous_.resize(debris + 1);
    Previous& last = previous_[debris];

    const std::array<std::int64_t, 6> motion = {
        thousandths(m.position.x), thousandths(m.position.y), thousandths(m.position.z),
        thousandths(m.velocity.x), thousandths(m.velocity.y), thousandths(m.velocity.z)};
    const std::size_t thrusters = m.thrusterCount, tanks = m.tankCount;
    std::array<std::int64_t, standin::limits::kMaxTanks> grams{};
    for (std::size_t t = 0; t < tanks; ++t) grams[t] = thousandths(m.tankMasses[t]);
    if (!last.seen || thrusters > last.thrusters) {
        last.levelsAt = static_cast<std::uint32_t>(levels_.size());
        levels_.resize(levels_.size() + thrusters);
    }
    if (!last.seen || tanks > last.tanks) {
        last.gramsAt = static_cast<std::uint32_t>(grams_.size());
        grams_.resize(grams_.size() + tanks);
    }
    float* heldLevels = levels_.data() + last.levelsAt;
    std::int64_t* heldGrams = grams_.data() + last.gramsAt;
    const bool moved = !last.seen || motion != last.motion;
    const bool levelsChanged = !last.seen || thrusters != last.thrusters ||
                               !std::equal(m.thrusterLevels.begin(), m.thrusterLevels.begin() + thrusters, heldLevels);
    const bool massesChanged = !last.seen || tanks != last.tanks ||
                               !std::equal(grams.begin(), grams.begin() + tanks, heldGrams);
    if (!moved && !levelsChanged && !massesChanged) return;

    putSigned(frame_, static_cast<std::int64_t>(debris) - lastDebris_);
    lastDebris_ = debris;
    frame_ += static_cast<char>((moved ? 1 : 0) | (levelsChanged ? 2 : 0) | (massesChanged ? 4 : 0));
    if (moved)
        for (std::size_t k = 0; k < 6; ++k) putSigned(frame_, motion[k] - (last.seen ? last.motion[k] : 0));
    if (levelsChanged) {
        putVarint(frame_, thrusters);
        for (std::size_t t = 0; t < thrusters; ++t) putLittleEndian(frame_, m.thrusterLevels[t]);
    }
    if (massesChanged) {
        // A tank the debris did not have before starts from nothing.
        putVarint(frame_, tanks);
        for (std::size_t t = 0; t < tanks; ++t)
            putSigned(frame_, grams[t] - (last.seen && t < last.tanks ? heldGrams[t] : 0));
    }
    ++frameSamples_;

    last.motion = motion;
    last.seen = true;
    last.thrusters = static_cast<std::uint8_t>(thrusters);
    last.tanks = static_cast<std::uint8_t>(tanks);
    std::copy(m.thrusterLevels.begin(), m.thrusterLevels.begin() + thrusters, heldLevels);
    std::copy(grams.begin(), grams.begin() + tanks, heldGrams);
}

void RecordFrames::closeFrame() {
    putLittleEndian(blockBytes_, frameTime_);
    putVarint(blockBytes_, frameSamples_);
    blockBytes_ += frame_;
    frameOpen_ = false;
    ++framesDone_;
}

void RecordFrames::packBlock() {
    if (framesDone_ == blockFirst_) return;
    // Level 1: most of the gain at a fraction of the time, on data this regular.
    out_(deflated(blockBytes_, 1), blockFirst_, framesDone_ - blockFirst_);
    blockBytes_.clear();
    blockFirst_ = framesDone_;
}

void RecordFrames::finish() {
    if (frameOpen_) closeFrame();
    packBlock();
}

}  // namespace sandbox
