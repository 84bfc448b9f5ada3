// Packing the run record's bytes into text a browser unpacks by itself:
// base64 as atob() reads it, and zlib's deflate in the zlib or the gzip
// wrapping, as DecompressionStream("deflate") and ("gzip") read them. The
// WebAssembly build has no zlib: it writes the same wrappings around
// stored, uncompressed blocks (deflate_stored.cpp), which read the same.
// Both stream: what goes in is handed on as it is packed, never gathered.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace sandbox {

using BytesOut = std::function<void(std::string_view)>;

std::string base64(const void* data, std::size_t size);

class Base64Stream {
public:
    explicit Base64Stream(BytesOut out) : out_(std::move(out)) {}
    void add(std::string_view bytes);
    void finish();  // the last one or two bytes, padded

private:
    BytesOut out_;
    std::string held_;  // fewer than three bytes not yet told
};

enum class Wrapping { Zlib, Gzip };

// What deflate looks for: repeats and symbols (LZ77 and Huffman codes), or
// symbols only, for text that repeats nothing, such as base64 of bytes
// packed before: as small, and three times as fast.
enum class Matching { Repeats, SymbolsOnly };

class DeflateStream {
public:
    // Level 1 to 9: faster to smaller. Throws std::bad_alloc when zlib
    // cannot get its memory.
    DeflateStream(Wrapping wrapping, int level, BytesOut out, Matching matching = Matching::Repeats);
    ~DeflateStream();
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;
    void add(std::string_view bytes);
    void finish();

private:
    struct State;  // zlib's, or where zlib is not built (WebAssembly) stored blocks'
    std::unique_ptr<State> state_;
};

// One zlib stream of the bytes, at the given level.
std::string deflated(std::string_view bytes, int level);

}  // namespace sandbox
