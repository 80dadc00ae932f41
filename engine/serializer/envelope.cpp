#include "engine/serializer/envelope.hpp"

#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa::ser {
namespace {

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

// Compresses what a streaming writer drains into one zstd frame, written
// after HEADROOM bytes kept free for the envelopes' keys and lengths.
class ZstdDrain final : public WireDrain {
public:
    // Two keys and two lengths of at most ten bytes, a version of at most
    // three and the compressed flag.
    static constexpr std::size_t HEADROOM = 32;

    ZstdDrain(int level, std::uint64_t size) : ctx_(ZSTD_createCCtx()), frame_(HEADROOM + OUTPUT_CHUNK) {
        if (!ctx_) throw std::bad_alloc();
        // zstd clamps the level to its own range and reads 0 as its default.
        const int lowest = ZSTD_minCLevel();
        const int highest = ZSTD_maxCLevel();
        const int clamped = level < lowest ? lowest : level > highest ? highest : level;
        std::size_t code = ZSTD_CCtx_setParameter(ctx_.get(), ZSTD_c_compressionLevel, clamped);
        if (ZSTD_isError(code)) compression_failed(code);
        // The size goes into the frame header, and zstd checks it at the end.
        code = ZSTD_CCtx_setPledgedSrcSize(ctx_.get(), size);
        if (ZSTD_isError(code)) compression_failed(code);
    }

    void take(ByteView bytes) override {
        ZSTD_inBuffer in{bytes.data(), bytes.size(), 0};
        while (in.pos < in.size) step(in, ZSTD_e_continue);
    }

    // Ends the frame; the result holds HEADROOM free bytes, then the frame.
    Bytes finish() {
        ZSTD_inBuffer in{nullptr, 0, 0};
        while (step(in, ZSTD_e_end) != 0) {
        }
        frame_.resize(written_);
        return std::move(frame_);
    }

private:
    std::size_t step(ZSTD_inBuffer& in, ZSTD_EndDirective mode) {
        // The output grows in steps of the output buffer, written in place.
        if (frame_.size() - written_ < OUTPUT_CHUNK) frame_.resize(written_ + std::max(OUTPUT_CHUNK, written_ / 2));
        ZSTD_outBuffer out{frame_.data() + written_, frame_.size() - written_, 0};
        const std::size_t code = ZSTD_compressStream2(ctx_.get(), &out, &in, mode);
        if (ZSTD_isError(code)) compression_failed(code);
        written_ += out.pos;
        return code;
    }

    std::unique_ptr<ZSTD_CCtx, CCtxFree> ctx_;
    Bytes frame_;
    std::size_t written_ = HEADROOM;
};

// The version an envelope names; 0, 1 and 2 are the layouts there are.
Version version_of(std::uint64_t field) {
    // uint32 keeps the low 32 bits of the varint.
    switch (static_cast<std::uint32_t>(field)) {
    case 0: return Version::V0;
    case 1: return Version::V1;
    case 2: return Version::V2;
    default: raise_fault("unkown version");
    }
}

}  // namespace

Bytes seal(ByteView payload, Version version, bool compress, std::optional<int> level) {
    return seal_stream(payload.size(), version, compress, level, [&](WireWriter& w) { w.raw(payload); });
}

Bytes seal_stream(std::uint64_t size, Version version, bool compress, std::optional<int> level,
                  const std::function<void(WireWriter&)>& write) {
    const auto number = static_cast<std::uint32_t>(version);
    const std::size_t version_size = number == 0 ? 0 : 1 + varint_size(number);
    if (!compress) {
        const std::uint64_t inner = field_size(size);
        WireWriter w(version_size + field_size(inner));
        w.uint(1, number);
        if (inner != 0) w.length_prefix(2, inner);
        if (size != 0) w.length_prefix(2, size);
        write(w);
        return w.finish();
    }
    ZstdDrain zstd(level.value_or(DEFAULT_COMPRESSION_LEVEL), size);
    {
        WireWriter w(zstd, size);
        write(w);
        w.finish_stream();
    }
    Bytes out = zstd.finish();
    // The keys and lengths go in front of the frame, and the whole moves down
    // to the start of the buffer.
    const std::size_t frame = out.size() - ZstdDrain::HEADROOM;
    const std::uint64_t inner = 2 + field_size(frame);
    WireWriter header(version_size + 1 + varint_size(inner) + 2 + 1 + varint_size(frame));
    header.uint(1, number);
    header.length_prefix(2, inner);
    header.boolean(1, true);
    header.length_prefix(2, frame);
    const Bytes head = header.finish();
    check(head.size() <= ZstdDrain::HEADROOM, "envelope keys overrun their room");
    const std::size_t start = ZstdDrain::HEADROOM - head.size();
    std::memcpy(out.data() + start, head.data(), head.size());
    std::memmove(out.data(), out.data() + start, out.size() - start);
    out.erase(out.end() - static_cast<std::ptrdiff_t>(start), out.end());
    return out;
}

Opened open_in_place(ByteView input) {
    Opened opened;
    opened.payload = input;
    if (const std::optional<Envelope> outer = parse_envelope(input, "SerVersioned")) {
        opened.version = version_of(outer->field1);
        opened.payload = outer->data;
    }
    if (const std::optional<Envelope> inner = parse_envelope(opened.payload, "SerCompressed")) {
        opened.payload = inner->data;
        opened.compressed = inner->field1 != 0;
    }
    return opened;
}

// zstd's context and the buffer of the current piece. The frames follow one
// another until the data ends.
struct Decompressor::Stream {
    std::unique_ptr<ZSTD_DCtx, DCtxFree> ctx{ZSTD_createDCtx()};
    ZSTD_inBuffer in;
    std::unique_ptr<std::uint8_t[]> piece{new std::uint8_t[PIECE]};
    // zstd's hint after its last step: 0 once a frame is done and flushed.
    std::size_t pending = 0;
    bool ended = false;
};

Decompressor::Decompressor(ByteView frames) : stream_(std::make_unique<Stream>()) {
    if (!stream_->ctx) throw std::bad_alloc();
    stream_->in = ZSTD_inBuffer{frames.data(), frames.size(), 0};
}

Decompressor::~Decompressor() = default;

ByteView Decompressor::next() {
    Stream& s = *stream_;
    // An empty input holds no frame at all, which zstd's streaming reader
    // would accept silently.
    if (s.in.size == 0) throw DecompressionError("incomplete frame");
    while (!s.ended) {
        ZSTD_outBuffer out{s.piece.get(), PIECE, 0};
        if (s.in.pos < s.in.size || s.pending != 0) {
            const std::size_t code = ZSTD_decompressStream(s.ctx.get(), &out, &s.in);
            if (ZSTD_isError(code)) throw DecompressionError(ZSTD_getErrorName(code));
            s.pending = code;
        }
        // Done once the input is used up and zstd left room unfilled: it has
        // nothing more to give.
        if (s.in.pos == s.in.size && out.pos < out.size) {
            s.ended = true;
            if (s.pending != 0) throw DecompressionError("incomplete frame");
        }
        if (out.pos != 0) return ByteView(s.piece.get(), out.pos);
    }
    return {};
}

}  // namespace vexa::ser
