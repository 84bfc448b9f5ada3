/*
 * Encodes bytes as padded base64 in one pass. Base64Stream holds back up to two bytes between
 * calls, so each chunk it hands on is whole groups of three, and finish must be called to tell the
 * rest with its padding. deflated gives one zlib stream in memory from a DeflateStream.
 */
#include "record/packing.h"

#include <cstdint>
#include <new>

namespace sandbox {

namespace {
constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
}  // namespace

std::string base64(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    // Written in place: where the C++ library is not inlined (WebAssembly),
    // a call per character costs more than the encoding.
    std::string text((size + 2) / 3 * 4, '\0');
    char* out = text.data();
    for (std::size_t i = 0; i < size; i += 3, out += 4) {
        // Missing bytes count as zero. With size 4, the last pass has i = 3, so only bytes[3] is
        // read, and out[2] and out[3] become '='.
        const std::uint32_t chunk = (bytes[i] << 16) | (i + 1 < size ? bytes[i + 1] << 8 : 0) |
                                    (i + 2 < size ? bytes[i + 2] : 0);
        out[0] = kDigits[(chunk >> 18) & 63];
        out[1] = kDigits[(chunk >> 12) & 63];
        out[2] = i + 1 < size ? kDigits[(chunk >> 6) & 63] : '=';
        out[3] = i + 2 < size ? kDigits[chunk & 63] : '=';
    }
    return text;
}

void Base64Stream::add(std::string_view bytes) {
    // A group held from the previous call is completed first; if the new bytes still leave it
    // short of three, nothing is told yet.
    if (!held_.empty()) {
        const std::size_t taken = std::min(bytes.size(), 3 - held_.size());
        held_.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (held_.size() < 3) return;
        out_(base64(held_.data(), 3));
        held_.clear();
    }
    const std::size_t whole = bytes.size() / 3 * 3;
    if (whole > 0) out_(base64(bytes.data(), whole));
    // The zero to two left-over bytes wait for the next add or finish. For example, 7 bytes with
    // nothing held tell 6 and hold 1.
    held_.assign(bytes.substr(whole));
}

void Base64Stream::finish() {
    if (!held_.empty()) out_(base64(held_.data(), held_.size()));
    held_.clear();
}

std::string deflated(std::string_view bytes, int level) {
    std::string packed;
    DeflateStream stream(Wrapping::Zlib, level, [&](std::string_view part) { packed.append(part); });
    stream.add(bytes);
    stream.finish();
    return packed;
}

}  // namespace sandbox
