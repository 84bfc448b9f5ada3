// Deflate without compression, for builds without zlib (WebAssembly): the
// bytes go in stored blocks, inside the zlib or the gzip wrapping, which any
// inflater reads. The run record is larger for it, never different.
#include <algorithm>
#include <array>
#include <cstdint>

#include "record/packing.h"

namespace sandbox {

namespace {

constexpr std::size_t kBlock = 65535;  // the most a stored block holds

std::uint32_t adler32(std::uint32_t adler, std::string_view bytes) {
    // 5552 bytes is the most that can be summed before b could pass 2^32.
    constexpr std::size_t kRun = 5552;
    std::uint32_t a = adler & 0xffff, b = adler >> 16;
    while (!bytes.empty()) {
        const std::size_t run = std::min(bytes.size(), kRun);
        for (unsigned char byte : bytes.substr(0, run)) {
            a += byte;
            b += a;
        }
        a %= 65521;
        b %= 65521;
        bytes.remove_prefix(run);
    }
    return b << 16 | a;
}

std::uint32_t crc32(std::uint32_t crc, std::string_view bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> made{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320u ^ (c >> 1) : c >> 1;
            made[n] = c;
        }
        return made;
    }();
    crc = ~crc;
    for (unsigned char byte : bytes) crc = table[(crc ^ byte) & 0xff] ^ (crc >> 8);
    return ~crc;
}

void putLittle(std::string& to, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) to += static_cast<char>(value >> (8 * i) & 0xff);
}

}  // namespace

struct DeflateStream::State {
    Wrapping wrapping;
    BytesOut out;
    std::string pending;  // less than a block, not yet told
    std::uint32_t adler = 1, crc = 0, size = 0;

    void block(std::string_view bytes, bool last) {
        std::string head(1, last ? '\1' : '\0');
        putLittle(head, static_cast<std::uint32_t>(bytes.size()), 2);
        putLittle(head, static_cast<std::uint32_t>(~bytes.size()), 2);
        out(head);
        if (!bytes.empty()) out(bytes);
    }
};

DeflateStream::DeflateStream(Wrapping wrapping, int /*level*/, BytesOut out, Matching /*matching*/)
    : state_(std::make_unique<State>(State{wrapping, std::move(out), {}})) {
    // zlib: deflate with a 32 KiB window, no dictionary; gzip: no name, no
    // time, an unknown system.
    static const char kZlib[] = {'\x78', '\x01'};
    static const char kGzip[] = {'\x1f', '\x8b', '\x08', 0, 0, 0, 0, 0, 0, '\xff'};
    state_->out(wrapping == Wrapping::Gzip ? std::string_view(kGzip, sizeof kGzip)
                                           : std::string_view(kZlib, sizeof kZlib));
}

DeflateStream::~DeflateStream() = default;

void DeflateStream::add(std::string_view bytes) {
    State& s = *state_;
    // Each wrapping checks its own sum.
    if (s.wrapping == Wrapping::Gzip)
        s.crc = crc32(s.crc, bytes);
    else
        s.adler = adler32(s.adler, bytes);
    s.size += static_cast<std::uint32_t>(bytes.size());  // gzip keeps the size modulo 2^32
    while (!bytes.empty()) {
        const std::size_t taken = std::min(bytes.size(), kBlock - s.pending.size());
        s.pending.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (s.pending.size() == kBlock) {
            s.block(s.pending, false);
            s.pending.clear();
        }
    }
}

void DeflateStream::finish() {
    State& s = *state_;
    s.block(s.pending, true);
    s.pending.clear();
    std::string tail;
    if (s.wrapping == Wrapping::Gzip) {
        putLittle(tail, s.crc, 4);
        putLittle(tail, s.size, 4);
    } else {
        for (int shift = 24; shift >= 0; shift -= 8) tail += static_cast<char>(s.adler >> shift & 0xff);
    }
    s.out(tail);
}

}  // namespace sandbox
