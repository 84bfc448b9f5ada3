// The bytes of one entry of the record's packed blocks (frames, events),
// gathered on the stack and added with one append: where the C++ library
// is not inlined (WebAssembly), a call per value costs more than the
// encoding. Little-endian whatever the machine's order.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

namespace sandbox {

template <std::size_t Most>
class ByteWriter {
public:
    void byte(char value) { bytes_[size_++] = value; }
    void varint(std::uint64_t value) {
        while (value >= 0x80) {
            bytes_[size_++] = static_cast<char>((value & 0x7f) | 0x80);
            value >>= 7;
        }
        bytes_[size_++] = static_cast<char>(value);
    }
    void zigzag(std::int64_t value) {
        varint((static_cast<std::uint64_t>(value) << 1) ^ static_cast<std::uint64_t>(value >> 63));
    }
    template <typename Value>
    void littleEndian(Value value) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof value);
        for (std::size_t b = 0; b < sizeof value; ++b) bytes_[size_++] = static_cast<char>((bits >> (8 * b)) & 0xff);
    }
    void appendTo(std::string& out) const { out.append(bytes_, size_); }

private:
    char bytes_[Most];
    std::size_t size_ = 0;
};

// The longest varint, and a float64.
constexpr std::size_t kVarintMost = 10, kFloat64Bytes = 8;

// Thousandths, whole: a position in mm, a velocity in mm/s, a mass in g.
// What no run reaches (beyond a billion km, or not a number) is held at
// the bounds.
inline std::int64_t thousandths(double value) {
    constexpr double kBound = 1e15;
    if (!(value > -kBound)) return value != value ? 0 : static_cast<std::int64_t>(-kBound);
    if (value * 1000 >= kBound) return static_cast<std::int64_t>(kBound);
    return std::llround(value * 1000);
}

}  // namespace sandbox
