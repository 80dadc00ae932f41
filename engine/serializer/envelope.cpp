#include "engine/serializer/envelope.hpp"

#include <zstd.h>

#include <algorithm>
#include <memory>

#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa::ser {
namespace {

struct SerCompressed {
    bool compressed = false;
    ByteView data;

    template <class Sink>
    void emit(Sink& sink) const {
        sink.boolean(1, compressed);
        sink.bytes(2, data);
    }
};

// Written with the compression envelope nested in its data field, so that
// both envelopes are written in one pass.
struct SerVersioned {
    std::uint32_t version = 0;
    SerCompressed data;

    template <class Sink>
    void emit(Sink& sink) const {
        sink.uint(1, version);
        sink.message(2, data);
    }
};

// Both envelopes share one shape: field 1 a varint, field 2 bytes. Nothing
// when the input is not such a message.
struct Envelope {
    std::uint64_t field1 = 0;
    ByteView data;
};

std::optional<Envelope> parse_envelope(ByteView input, std::string_view message) {
    Envelope envelope;
    try {
        parse_message(input, message, [&](Field& f) {
            if (f.tag == 1)
                envelope.field1 = f.uint64("field1");
            else if (f.tag == 2)
                envelope.data = f.bytes("data");
            else
                f.skip();
        });
    } catch (const WireError&) {
        return std::nullopt;
    }
    return envelope;
}

constexpr std::size_t OUTPUT_CHUNK = 32 * 1024;

struct CCtxFree {
    void operator()(ZSTD_CCtx* ctx) const noexcept { ZSTD_freeCCtx(ctx); }
};
struct DCtxFree {
    void operator()(ZSTD_DCtx* ctx) const noexcept { ZSTD_freeDCtx(ctx); }
};

[[noreturn]] void compression_failed(std::size_t code) {
    throw VexaModelError::from_io_error(std::string(ZSTD_getErrorName(code)));
}

Bytes zstd_compress(ByteView payload, int level) {
    std::unique_ptr<ZSTD_CCtx, CCtxFree> ctx(ZSTD_createCCtx());
    if (!ctx) throw std::bad_alloc();
    // zstd clamps the level to its own range and reads 0 as its default.
    const int lowest = ZSTD_minCLevel();
    const int highest = ZSTD_maxCLevel();
    const int clamped = level < lowest ? lowest : level > highest ? highest : level;
    std::size_t code = ZSTD_CCtx_setParameter(ctx.get(), ZSTD_c_compressionLevel, clamped);
    if (ZSTD_isError(code)) compression_failed(code);

    Bytes frame;
    ZSTD_inBuffer in{payload.data(), payload.size(), 0};
    std::size_t written = 0;
    for (;;) {
        // The output grows in steps of the output buffer, written in place.
        if (frame.size() - written < OUTPUT_CHUNK) frame.resize(written + std::max(OUTPUT_CHUNK, written / 2));
        ZSTD_outBuffer out{frame.data() + written, frame.size() - written, 0};
        code = ZSTD_compressStream2(ctx.get(), &out, &in, ZSTD_e_end);
        if (ZSTD_isError(code)) compression_failed(code);
        written += out.pos;
        if (code == 0) break;
    }
    frame.resize(written);
    return frame;
}

Bytes zstd_decompress(ByteView data) {
    // An empty input holds no frame at all, which zstd's streaming reader
    // would accept silently.
    if (data.empty()) throw DecompressionError("incomplete frame");
    std::unique_ptr<ZSTD_DCtx, DCtxFree> ctx(ZSTD_createDCtx());
    if (!ctx) throw std::bad_alloc();
    // The frame's declared content size is not trusted: the output grows as
    // zstd produces it, every frame of the input in turn.
    Bytes output;
    std::size_t written = 0;
    ZSTD_inBuffer in{data.data(), data.size(), 0};
    std::size_t pending = 0;
    for (;;) {
        if (output.size() - written < OUTPUT_CHUNK) output.resize(written + std::max(OUTPUT_CHUNK, written / 2));
        ZSTD_outBuffer out{output.data() + written, output.size() - written, 0};
        pending = ZSTD_decompressStream(ctx.get(), &out, &in);
        if (ZSTD_isError(pending)) throw DecompressionError(ZSTD_getErrorName(pending));
        written += out.pos;
        // Done once the input is used up and zstd left room unfilled: it has
        // nothing more to give.
        if (in.pos == in.size && out.pos < out.size) break;
    }
    if (pending != 0) throw DecompressionError("incomplete frame");
    output.resize(written);
    return output;
}

// The version an envelope names; 0 and 1 are the layouts there are.
Version version_of(std::uint64_t field) {
    // uint32 keeps the low 32 bits of the varint.
    switch (static_cast<std::uint32_t>(field)) {
    case 0: return Version::V0;
    case 1: return Version::V1;
    default: raise_fault("unkown version");
    }
}

}  // namespace

Bytes seal(ByteView payload, Version version, bool compress, std::optional<int> level) {
    Bytes frame;
    if (compress) frame = zstd_compress(payload, level.value_or(DEFAULT_COMPRESSION_LEVEL));
    const SerCompressed inner{compress, compress ? ByteView(frame) : payload};
    return encode(SerVersioned{static_cast<std::uint32_t>(version), inner});
}

Opened open_in_place(ByteView input) {
    Opened opened;
    opened.payload = input;
    if (const std::optional<Envelope> outer = parse_envelope(input, "SerVersioned")) {
        opened.version = version_of(outer->field1);
        opened.payload = outer->data;
    }
    if (const std::optional<Envelope> inner = parse_envelope(opened.payload, "SerCompressed")) {
        if (inner->field1 != 0) {
            opened.decompressed = zstd_decompress(inner->data);
            opened.payload = opened.decompressed;
        } else {
            opened.payload = inner->data;
        }
    }
    return opened;
}

}  // namespace vexa::ser
