#include <zlib.h>

#include <new>

#include "record/packing.h"

namespace sandbox {

struct DeflateStream::State {
    State(BytesOut out) : out(std::move(out)), window(64 * 1024, '\0') {}
    void pump(int flush) {
        do {
            stream.next_out = reinterpret_cast<Bytef*>(window.data());
            stream.avail_out = static_cast<uInt>(window.size());
            deflate(&stream, flush);  // cannot fail on a stream set up and fed in order
            const std::size_t made = window.size() - stream.avail_out;
            if (made > 0) out(std::string_view(window.data(), made));
        } while (stream.avail_out == 0);
    }
    BytesOut out;
    z_stream stream{};
    std::string window;  // zlib's output before it is handed on
};

DeflateStream::DeflateStream(Wrapping wrapping, int level, BytesOut out, Matching matching)
    : state_(std::make_unique<State>(std::move(out))) {
    // 15 bits of window; 16 more asks for the gzip wrapping.
    const int windowBits = wrapping == Wrapping::Gzip ? 15 + 16 : 15;
    const int strategy = matching == Matching::SymbolsOnly ? Z_HUFFMAN_ONLY : Z_DEFAULT_STRATEGY;
    if (deflateInit2(&state_->stream, level, Z_DEFLATED, windowBits, 8, strategy) != Z_OK)
        throw std::bad_alloc();
}

DeflateStream::~DeflateStream() { deflateEnd(&state_->stream); }

void DeflateStream::add(std::string_view bytes) {
    while (!bytes.empty()) {
        // avail_in is 32 bits wide: large inputs go in parts.
        const std::size_t part = std::min<std::size_t>(bytes.size(), 1u << 30);
        state_->stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        state_->stream.avail_in = static_cast<uInt>(part);
        state_->pump(Z_NO_FLUSH);
        bytes.remove_prefix(part);
    }
}

void DeflateStream::finish() {
    state_->stream.next_in = nullptr;
    state_->stream.avail_in = 0;
    state_->pump(Z_FINISH);
}

}  // namespace sandbox
