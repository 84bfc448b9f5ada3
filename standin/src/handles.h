// Every handle the host gives a module (vessels, tanks, thrusters, streams)
// is an index into one of the host's tables together with the index's
// generation, packed into the handle's pointer type. A handle is checked
// against its table before anything is read through it, and a handle of an
// earlier holder of a reused index is told apart by its generation.
#pragma once

#include <cstdint>
#include <vector>

namespace standin {

// The one sentinel for "no index": no slot, no tank, no end of a list.
constexpr std::uint32_t kNoIndex = 0xffffffffu;

// Indices handed out, retired (no longer live, not yet reusable) and
// released for reuse, each with a generation counted up at release.
class IndexPool {
public:
    std::uint32_t acquire() {
        if (!free_.empty()) {
            const std::uint32_t index = free_.back();
            free_.pop_back();
            entries_[index] |= kLive;
            return index;
        }
        entries_.push_back(kLive);
        return static_cast<std::uint32_t>(entries_.size() - 1);
    }
    void retire(std::uint32_t index) { entries_[index] &= ~kLive; }
    void release(std::uint32_t index) {
        entries_[index] = (entries_[index] + 1) & ~kLive;
        free_.push_back(index);
    }
    bool live(std::uint32_t index) const { return (entries_[index] & kLive) != 0; }
    std::uint32_t generation(std::uint32_t index) const { return entries_[index] & ~kLive; }
    std::size_t size() const { return entries_.size(); }  // every index ever handed out
    void clear() {
        entries_.clear();
        free_.clear();
    }

private:
    // Per index, its generation, with the top bit set while it is live.
    static constexpr std::uint32_t kLive = 0x80000000u;
    std::vector<std::uint32_t> entries_;
    std::vector<std::uint32_t> free_;
};

namespace handle_bits {
// The index + 1 in the low bits, so that no handle is null; the generation,
// cut to what is left, above. 32-bit hosts have room for 4 million of each
// kind (two thrusters for each of a million debris) and 1 024 generations.
constexpr int kIndex = sizeof(std::uintptr_t) == 8 ? 32 : 22;
constexpr std::uintptr_t kIndexMask = (std::uintptr_t{1} << kIndex) - 1;
constexpr std::uintptr_t kGenerationMask = ~std::uintptr_t{0} >> kIndex;
}  // namespace handle_bits

template <typename Handle>
Handle makeHandle(std::uint32_t index, std::uint32_t generation) {
    using namespace handle_bits;
    const std::uintptr_t value = ((std::uintptr_t{generation} & kGenerationMask) << kIndex) |
                                 ((index + std::uintptr_t{1}) & kIndexMask);
    return reinterpret_cast<Handle>(value);
}

// The index a handle names while the pool holds it live with the handle's
// generation; kNoIndex for any other handle, null included.
template <typename Handle>
std::uint32_t indexOf(Handle handle, const IndexPool& pool, bool liveOnly = true) {
    using namespace handle_bits;
    const auto value = reinterpret_cast<std::uintptr_t>(handle);
    const std::uintptr_t index = (value & kIndexMask) - 1;  // wraps for a null handle
    if (index >= pool.size()) return kNoIndex;
    const auto found = static_cast<std::uint32_t>(index);
    if (liveOnly && !pool.live(found)) return kNoIndex;
    if ((std::uintptr_t{pool.generation(found)} & kGenerationMask) != (value >> kIndex))
        return kNoIndex;
    return found;
}

}  // namespace standin
