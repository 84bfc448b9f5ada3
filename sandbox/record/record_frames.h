// The frames of the run record, packed small.
//
// A frame is a moment of simulated time and a sample of each debris that
// moved or changed since its own previous sample: a debris at rest costs
// nothing. Positions are whole millimetres, velocities whole mm/s and tank
// masses whole grams, each written as the difference from the debris's
// previous sample; thruster levels as they are, and only when they changed.
// Frames are gathered into blocks of about kBlockBytes, each one zlib stream.
//
// The bytes of a frame, little-endian:
//   time        float64, simulated s
//   count       varint, the samples that follow
//   per sample  debris: zigzag varint, its number less the previous
//                 sample's in this frame (-1 before the first)
//               what: byte; 1 motion, 2 thruster levels, 4 tank masses
//               motion: six zigzag varints, position (mm) then velocity
//                 (mm/s), each less the debris's previous value (0 at first)
//               levels: varint count, then that many float32
//               masses: varint count, then that many zigzag varints, grams
//                 less the tank's previous value (0 at first)
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "standin/vessel_views.h"

namespace sandbox {

class RecordFrames {
public:
    static constexpr std::size_t kBlockBytes = 256 * 1024;
    // `block` gets each block's zlib stream with the number of its first
    // frame and its frame count.
    using BlockOut = std::function<void(std::string_view packed, std::size_t firstFrame, std::size_t frames)>;
    explicit RecordFrames(BlockOut out) : out_(std::move(out)) {}

    void openFrame(double time);
    void sample(int debris, const standin::VesselMotion& motion);
    void finish();  // closes the open frame and hands on what is left

private:
    struct Previous {  // of one debris, as last written
        std::array<std::int64_t, 6> motion{};
        std::uint32_t levelsAt = 0, gramsAt = 0;  // where its values are in levels_, grams_
        std::uint8_t thrusters = 0, tanks = 0;
        bool seen = false;
    };
    void closeFrame();
    void packBlock();

    BlockOut out_;
    std::vector<Previous> previous_;  // by debris number
    std::vector<float> levels_;
    std::vector<std::int64_t> grams_;
    std::string blockBytes_;         // whole frames not yet packed
    std::string frame_;              // the open frame's samples
    std::size_t frameSamples_ = 0;
    int lastDebris_ = -1;
    double frameTime_ = 0;
    bool frameOpen_ = false;
    std::size_t framesDone_ = 0, blockFirst_ = 0;
};

}  // namespace sandbox
