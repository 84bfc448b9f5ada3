/*
 * Turns bytes into base64 text and zlib deflate streams, handing output to a callback as it is
 * produced. Base64Stream holds back up to two bytes between adds, so each call encodes only whole
 * three-byte groups and finish pads what remains. DeflateStream feeds zlib in parts and drains its
 * output through a 64 KiB window; add may be called any number of times before one finish.
 * deflated runs one zlib-wrapped stream over a whole string.
 */
#include "sinks/packing.h"

#include <zlib.h>

#include <cstdint>
#include <new>

namespace sandbox {

namespace {
constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kWindow = 64 * 1024;
}  // namespace

std::string base64(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::string text;
    text.reserve((size + 2) / 3 * 4);
    for (std::size_t i = 0; i < size; i += 3) {
        // Three bytes become 24 bits, missing ones as zero; e.g. the single byte 0x4D gives the
        // digits 19 and 16, "TQ", then "==".
        const std::uint32_t chunk = (bytes[i] << 16) | (i + 1 < size ? bytes[i + 1] << 8 : 0) |
                                    (i + 2 < size ? bytes[i + 2] : 0);
        text += kDigits[(chunk >> 18) & 63];
        text += kDigits[(chunk >> 12) & 63];
        text += i + 1 < size ? kDigits[(chunk >> 6) & 63] : '=';
        text += i + 2 < size ? kDigits[chunk & 63] : '=';
    }
    return text;
}

void Base64Stream::add(std::string_view bytes) {
    if (!held_.empty()) {
        // Tops up the held bytes first; e.g. with one held and five arriving, two complete a group
        // and the other three are encoded whole.
        const std::size_t taken = std::min(bytes.size(), 3 - held_.size());
        held_.append(bytes.substr(0, taken));
        bytes.remove_prefix(taken);
        if (held_.size() < 3) return;
        out_(base64(held_.data(), 3));
        held_.clear();
    }
    const std::size_t whole = bytes.size() / 3 * 3;
    if (whole > 0) out_(base64(bytes.data(), whole));
    held_.assign(bytes.substr(whole));
}

void Base64Stream::finish() {
    if (!held_.empty()) out_(base64(held_.data(), held_.size()));
    held_.clear();
}

DeflateStream::DeflateStream(Wrapping wrapping, int level, BytesOut out)
    : out_(std::move(out)), stream_(new z_stream{}), window_(kWindow, '\0') {
    // 15 bits of window; 16 more asks for the gzip wrapping.
    const int windowBits = wrapping == Wrapping::Gzip ? 15 + 16 : 15;
    if (deflateInit2(stream_, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete stream_;
        throw std::bad_alloc();
    }
}

DeflateStream::~DeflateStream() {
    deflateEnd(stream_);
    delete stream_;
}

void DeflateStream::pump(int flush) {
    // A full window means zlib may have more output waiting, so it is run again until some room is
    // left over.
    do {
        stream_->next_out = reinterpret_cast<Bytef*>(window_.data());
        stream_->avail_out = static_cast<uInt>(window_.size());
        deflate(stream_, flush);  // cannot fail on a stream set up and fed in order
        // avail_out counts the window zlib left unused, so the difference is what it wrote.
        const std::size_t made = window_.size() - stream_->avail_out;
        if (made > 0) out_(std::string_view(window_.data(), made));
    } while (stream_->avail_out == 0);
}

void DeflateStream::add(std::string_view bytes) {
    while (!bytes.empty()) {
        // avail_in is 32 bits wide: large inputs go in parts.
        const std::size_t part = std::min<std::size_t>(bytes.size(), 1u << 30);
        stream_->next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream_->avail_in = static_cast<uInt>(part);
        pump(Z_NO_FLUSH);
        bytes.remove_prefix(part);
    }
}

void DeflateStream::finish() {
    // With no input left, Z_FINISH makes zlib write out all it still holds and the stream's
    // trailer.
    stream_->next_in = nullptr;
    stream_->avail_in = 0;
    pump(Z_FINISH);
}

std::string deflated(std::string_view bytes, int level) {
    std::string packed;
    DeflateStream stream(Wrapping::Zlib, level, [&](std::string_view part) { packed.append(part); });
    stream.add(bytes);
    stream.finish();
    return packed;
}

}  // namespace sandbox
