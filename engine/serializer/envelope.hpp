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

// The payload and layout version of stored bytes, read in place: the payload
// is a view into `input`, or into the decompressed bytes that the result
// owns. The version is absent only when the input carried no version
// envelope. Never fails on malformed envelopes; an envelope naming a version
// other than 0, 1 or 2 is the internal fault "unkown version", and compressed
// data that does not decompress is a DecompressionError. Decompression stops
// early at the first byte with which no record can go on (field_scan.hpp);
// the payload is then `cut` after it, and its reader must refuse it. Moving
// the result keeps the view valid; it cannot be copied.
struct Opened {
    std::optional<Version> version;
    ByteView payload;
    bool cut = false;
    std::unique_ptr<std::uint8_t[]> decompressed;

    Opened() = default;
    Opened(Opened&&) noexcept = default;
    Opened& operator=(Opened&&) noexcept = default;
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
};
Opened open_in_place(ByteView input);

}  // namespace vexa::ser
