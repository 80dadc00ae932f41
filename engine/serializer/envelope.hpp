#pragma once
// The two envelopes around every stored record, outermost first:
//
//     SerVersioned   { 1: version (uint32), 2: data (bytes) }
//     SerCompressed  { 1: compressed (bool), 2: data (bytes) }
//     payload        the encoded record, plain or as zstd frames
//
// Reading is lenient by design: input that does not parse as a version
// envelope is taken whole as an unversioned payload, and a payload that does
// not parse as a compression envelope is taken as it is. Only a well-formed
// envelope with an unknown version, and compressed data that does not
// decompress, stop a read.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

#include "engine/serializer/wire.hpp"
#include "engine/serializer/wire_reader.hpp"

namespace vexa::ser {

// V2 marks a model or constraint collection whose nested expressions are
// stored sparsely (format note in model_record.hpp); readers that know only
// 0 and 1 refuse it instead of misreading it.
enum class Version : std::uint8_t { V0 = 0, V1 = 1, V2 = 2 };

inline constexpr int DEFAULT_COMPRESSION_LEVEL = 3;

// Compressed data that zstd cannot read. Carries zstd's message; the Python
// layer raises it as OSError rather than as a VexaModelError.
class DecompressionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The stored form of an encoded record: both envelopes, version `version`,
// the payload compressed at `level` (absent: DEFAULT_COMPRESSION_LEVEL) when
// asked. VexaModelError(Compression) when zstd refuses.
Bytes seal(ByteView payload, Version version, bool compress, std::optional<int> level);
// The same for a payload of `size` bytes that `write` streams into the writer
// it is given: written straight into the output, or through zstd in pieces,
// so that the whole payload never stands in memory.
Bytes seal_stream(std::uint64_t size, Version version, bool compress, std::optional<int> level,
                  const std::function<void(WireWriter&)>& write);

// The layout version of stored bytes and where their payload lies: in place
// in the input, or as compressed frames within it. The version is absent only
// when the input carried no version envelope. Never fails on malformed
// envelopes; an envelope naming a version other than 0, 1 or 2 is the
// internal fault "unkown version".
struct Opened {
    std::optional<Version> version;
    // The payload, or the zstd frames that hold it when `compressed`.
    ByteView payload;
    bool compressed = false;
};
Opened open_in_place(ByteView input);

// Gives the payload that zstd frames hold a piece at a time, as a WireReader
// takes it, so that what is held of it is one piece, whatever the frames
// expand to. Frames that do not decompress, and data that ends inside a
// frame, are a DecompressionError when their bytes are reached.
class Decompressor final : public WireSource {
public:
    // The most that one piece holds.
    static constexpr std::size_t PIECE = 256 * 1024;

    explicit Decompressor(ByteView frames);
    ~Decompressor();
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    ByteView next() override;

private:
    struct Stream;
    std::unique_ptr<Stream> stream_;
};

// Runs `read(WireReader&)` over the payload of `opened`: in place, or
// decompressed as it is read.
template <class Read>
auto read_payload(const Opened& opened, Read&& read) {
    if (!opened.compressed) {
        WireReader reader(opened.payload);
        return read(reader);
    }
    Decompressor source(opened.payload);
    WireReader reader(source);
    return read(reader);
}

}  // namespace vexa::ser
