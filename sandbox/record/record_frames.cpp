/*
 * Builds the record's frames. openFrame starts a frame at a time, sample appends a debris's values
 * only where they changed since its last written sample, and closeFrame adds the frame's time and
 * sample count, then its samples, to the block. The block is packed with deflated once it reaches
 * kBlockBytes, checked as the next frame opens, and finish closes any open frame and packs the
 * rest. previous_ keeps each debris's last motion, plus offsets of its levels and masses in the
 * shared levels_ and grams_.
 */
#include "record/record_frames.h"

#include <algorithm>

#include "record/byte_writer.h"
#include "record/packing.h"

namespace sandbox {

namespace {

// A sample at most: its number, what it holds, six motion values, and a
// count and the values of the most thrusters and tanks.
using Bytes = ByteWriter<kVarintMost + 1 + 6 * kVarintMost + (kVarintMost + 4 * standin::limits::kMaxThrusters) +
                         (kVarintMost + kVarintMost * standin::limits::kMaxTanks)>;

}  // namespace

void RecordFrames::openFrame(double time) {
    if (frameOpen_) closeFrame();
    // Packing only between frames keeps each frame whole within one block.
    if (blockBytes_.size() >= kBlockBytes) packBlock();
    frameOpen_ = true;
    frameTime_ = time;
    frame_.clear();
    frameSamples_ = 0;
    // The debris difference restarts at -1 in each frame, so a frame's first sample writes its
    // number plus one.
    lastDebris_ = -1;
}

void RecordFrames::sample(int debris, const standin::VesselMotion& m) {
    // Samples outside an open frame, and negative indices, are ignored.
    if (!frameOpen_ || debris < 0) return;
    if (static_cast<std::size_t>(debris) >= previous_.size()) previous_.resize(debris + 1);
    Previous& last = previous_[debris];

    const std::array<std::int64_t, 6> motion = {
        thousandths(m.position.x), thousandths(m.position.y), thousandths(m.position.z),
        thousandths(m.velocity.x), thousandths(m.velocity.y), thousandths(m.velocity.z)};
    const std::size_t thrusters = m.thrusterCount, tanks = m.tankCount;
    std::array<std::int64_t, standin::limits::kMaxTanks> grams{};
    for (std::size_t t = 0; t < tanks; ++t) grams[t] = thousandths(m.tankMasses[t]);
    // A debris gets fresh space at the end of levels_ or grams_ on its first sample or when its
    // count grows, and its old space is left unused. The pointers are taken only after these
    // resizes, which may move the arrays.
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
    // A sample whose motion, levels and masses all match the last written ones adds nothing, and
    // the frame's count skips it.
    if (!moved && !levelsChanged && !massesChanged) return;

    Bytes bytes;
    bytes.zigzag(static_cast<std::int64_t>(debris) - lastDebris_);
    lastDebris_ = debris;
    // Bit 0 marks motion, bit 1 levels and bit 2 masses; for example, only levels changed gives 2.
    bytes.byte(static_cast<char>((moved ? 1 : 0) | (levelsChanged ? 2 : 0) | (massesChanged ? 4 : 0)));
    if (moved)
        for (std::size_t k = 0; k < 6; ++k) bytes.zigzag(motion[k] - (last.seen ? last.motion[k] : 0));
    if (levelsChanged) {
        bytes.varint(thrusters);
        // Levels are written as raw little-endian bytes, not as differences.
        for (std::size_t t = 0; t < thrusters; ++t) bytes.littleEndian(m.thrusterLevels[t]);
    }
    if (massesChanged) {
        // A tank the debris did not have before starts from nothing.
        bytes.varint(tanks);
        for (std::size_t t = 0; t < tanks; ++t)
            bytes.zigzag(grams[t] - (last.seen && t < last.tanks ? heldGrams[t] : 0));
    }
    bytes.appendTo(frame_);
    ++frameSamples_;

    // The held values change only when a sample is written, so the next difference is taken from
    // what a reader already has.
    last.motion = motion;
    last.seen = true;
    last.thrusters = static_cast<std::uint8_t>(thrusters);
    last.tanks = static_cast<std::uint8_t>(tanks);
    std::copy(m.thrusterLevels.begin(), m.thrusterLevels.begin() + thrusters, heldLevels);
    std::copy(grams.begin(), grams.begin() + tanks, heldGrams);
}

void RecordFrames::closeFrame() {
    // The head goes before the samples, but it can be written only now, once the sample count is
    // known.
    ByteWriter<kFloat64Bytes + kVarintMost> head;
    head.littleEndian(frameTime_);
    head.varint(frameSamples_);
    head.appendTo(blockBytes_);
    blockBytes_ += frame_;
    frameOpen_ = false;
    ++framesDone_;
}

void RecordFrames::packBlock() {
    // Packs nothing when no frame has closed since the last block; otherwise the stream goes on
    // with its first frame number and frame count.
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
