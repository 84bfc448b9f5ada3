// Packing the run record's bytes into text a browser unpacks by itself:
// base64 as atob() reads it, and zlib's deflate in the zlib or the gzip
// wrapping, as DecompressionStream("deflate") and ("gzip") read them.
// Both stream: what goes in is handed on as it is packed, never gathered.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

struct z_stream_s;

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

class DeflateStream {
public:
    // Level 1 to 9: faster to smaller. Throws std::bad_alloc when zlib
    // cannot get its memory.
    DeflateStream(Wrapping wrapping, int level, BytesOut out);
    ~DeflateStream();
    DeflateStream(const DeflateStream&) = delete;
    DeflateStream& operator=(const DeflateStream&) = delete;
    void add(std::string_view bytes);
    void finish();

private:
    void pump(int flush);
    BytesOut out_;
    z_stream_s* stream_;
    std::string window_;  // zlib's output before it is handed on
};

// One zlib stream of the bytes, at the given level.
std::string deflated(std::string_view bytes, int level);

}  // namespace sandbox
