#pragma once
// The proto3 wire format, as every stored record uses it.
//
// Writing: a record lists its fields once, in tag order, in a template
// `emit(Sink&)`. `encode` runs it with a sizing sink, allocates the output
// once at that size, runs it again with the writing sink and checks that the
// two agree. Every proto3 default (0, 0.0, false, empty) is left out; the
// `optional_*` fields are written whenever present.
//
// Reading: wire_reader.hpp.

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/error/error.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa::ser {

using Bytes = std::vector<std::uint8_t>;
using ByteView = std::span<const std::uint8_t>;

inline ByteView view_of(std::string_view text) noexcept {
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}
inline std::string_view text_of(ByteView bytes) noexcept {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

enum class WireType : std::uint8_t {
    Varint = 0,
    SixtyFourBit = 1,
    LengthDelimited = 2,
    StartGroup = 3,
    EndGroup = 4,
    ThirtyTwoBit = 5,
};

// Seven bits a byte, (bits * 9 + 64) / 64 for 1 to 64 significant bits:
// sizing walks call it once per value, and this takes neither a loop nor a
// division.
constexpr std::size_t varint_size(std::uint64_t value) noexcept {
    return (static_cast<std::size_t>(std::bit_width(value | 1)) * 9 + 64) / 64;
}

constexpr std::size_t key_size(std::uint32_t tag) noexcept { return varint_size(std::uint64_t{tag} << 3); }

// The encoded size of an element of a repeated length-delimited field with a
// one-byte key (tags 1 to 15), never left out, and of such a singular field,
// left out when empty.
constexpr std::uint64_t element_size(std::uint64_t length) noexcept { return 1 + varint_size(length) + length; }
constexpr std::uint64_t field_size(std::uint64_t length) noexcept { return length == 0 ? 0 : element_size(length); }

// int32 and int64 travel as the 64-bit two's complement of their value.
constexpr std::uint64_t int_wire(std::int64_t value) noexcept { return static_cast<std::uint64_t>(value); }

// ---------------------------------------------------------------- writing

// Counts the bytes that WireWriter writes for the same calls.
class WireSizer {
public:
    std::size_t size() const noexcept { return size_; }

    void uint(std::uint32_t tag, std::uint64_t value) {
        if (value != 0) optional_uint(tag, value);
    }
    void optional_uint(std::uint32_t tag, std::optional<std::uint64_t> value) {
        if (value) size_ += key_size(tag) + varint_size(*value);
    }
    void boolean(std::uint32_t tag, bool value) { uint(tag, value ? 1 : 0); }
    void dbl(std::uint32_t tag, double value) {
        if (value != 0.0) optional_dbl(tag, value);
    }
    void optional_dbl(std::uint32_t tag, std::optional<double> value) {
        if (value) size_ += key_size(tag) + 8;
    }
    void bytes(std::uint32_t tag, ByteView value) {
        if (!value.empty()) element(tag, value.size());
    }
    void string(std::uint32_t tag, std::string_view value) { bytes(tag, view_of(value)); }
    void optional_bytes(std::uint32_t tag, const std::optional<Bytes>& value) {
        if (value) element(tag, value->size());
    }
    // One element of a repeated bytes, string or message field.
    void element(std::uint32_t tag, std::size_t length) { size_ += key_size(tag) + varint_size(length) + length; }
    // A nested record, left out when it encodes to nothing.
    template <class Record>
    void message(std::uint32_t tag, const Record& record) {
        WireSizer inner;
        record.emit(inner);
        if (inner.size() != 0) element(tag, inner.size());
    }
    template <class Range>
    void repeated(std::uint32_t tag, const Range& elements) {
        for (const auto& e : elements) element(tag, std::size(e));
    }
    template <class T>
    void packed_varints(std::uint32_t tag, std::span<const T> values) {
        if (!values.empty()) element(tag, varints_length(values));
    }
    void packed_doubles(std::uint32_t tag, std::span<const double> values) {
        if (!values.empty()) element(tag, 8 * values.size());
    }
    // A packed list of `length` bytes, left out when empty, whose values a
    // writer gets from `values(writer)`: counting them here reads none.
    template <class Values>
    void packed(std::uint32_t tag, std::uint64_t length, Values&&) {
        if (length != 0) element(tag, length);
    }

    template <class T>
    static std::size_t varints_length(std::span<const T> values) {
        std::size_t n = 0;
        if constexpr (sizeof(T) == 1 && std::is_unsigned_v<T>) {
            // Flags: one byte each; a value above 127 never occurs for them
            // but is counted right all the same.
            for (T v : values) n += v < 0x80 ? 1 : 2;
        } else {
            for (T v : values) n += varint_size(wire_value(v));
        }
        return n;
    }
    template <class T>
    static std::uint64_t wire_value(T v) noexcept {
        if constexpr (std::is_signed_v<T>)
            return int_wire(v);
        else
            return v;
    }

private:
    std::size_t size_ = 0;
};

// Where a streaming WireWriter sends its bytes, one full buffer at a time.
class WireDrain {
public:
    virtual void take(ByteView bytes) = 0;

protected:
    ~WireDrain() = default;
};

// Writes the bytes that WireSizer counted for the same calls: either into one
// buffer of exactly that size, or in pieces through a drain, so that a large
// record never stands whole in memory. Both modes check that the bytes
// written are the bytes announced.
class WireWriter {
public:
    static constexpr std::size_t STREAM_BUFFER = 128 * 1024;
    // Room for the largest value written in one step (a varint).
    static constexpr std::size_t STREAM_BUFFER_MIN = 16;

    explicit WireWriter(std::size_t size) : out_(size), buffer_(out_.data()), capacity_(size), expected_(size) {}
    // Streams `expected` bytes into `drain`. The buffer is no larger than the
    // bytes announced: a small record (the hash of a small model) costs no
    // large buffer to allocate and clear on every call.
    WireWriter(WireDrain& drain, std::uint64_t expected)
        : out_(stream_buffer_size(expected)),
          buffer_(out_.data()),
          capacity_(out_.size()),
          expected_(expected),
          drain_(&drain) {}

    // The buffer of the exact mode, full.
    Bytes finish() {
        check(drain_ == nullptr && pos_ == out_.size(), "record writer and sizer disagree");
        return std::move(out_);
    }
    // Streaming mode: hands the last piece to the drain.
    void finish_stream() {
        check(drain_ != nullptr, "record writer is not streaming");
        drain();
        check(drained_ == expected_, "record writer and sizer disagree");
    }
    std::uint64_t written() const noexcept { return drained_ + pos_; }

    void uint(std::uint32_t tag, std::uint64_t value) {
        if (value != 0) optional_uint(tag, value);
    }
    void optional_uint(std::uint32_t tag, std::optional<std::uint64_t> value) {
        if (!value) return;
        key(tag, WireType::Varint);
        varint(*value);
    }
    void boolean(std::uint32_t tag, bool value) { uint(tag, value ? 1 : 0); }
    void dbl(std::uint32_t tag, double value) {
        if (value != 0.0) optional_dbl(tag, value);
    }
    void optional_dbl(std::uint32_t tag, std::optional<double> value) {
        if (!value) return;
        key(tag, WireType::SixtyFourBit);
        fixed64(*value);
    }
    void bytes(std::uint32_t tag, ByteView value) {
        if (!value.empty()) element(tag, value);
    }
    void string(std::uint32_t tag, std::string_view value) { bytes(tag, view_of(value)); }
    void optional_bytes(std::uint32_t tag, const std::optional<Bytes>& value) {
        if (value) element(tag, *value);
    }
    void element(std::uint32_t tag, ByteView value) {
        length_prefix(tag, value.size());
        raw(value);
    }
    // The key and length of a length-delimited field whose `length` bytes
    // the caller writes next.
    void length_prefix(std::uint32_t tag, std::uint64_t length) {
        key(tag, WireType::LengthDelimited);
        varint(length);
    }
    // A nested record written in place, as `bytes` would write its encoding.
    template <class Record>
    void message(std::uint32_t tag, const Record& record) {
        WireSizer inner;
        record.emit(inner);
        if (inner.size() != 0) sized_message(tag, record, inner.size());
    }
    // The same for a record whose encoded size the caller already knows (not
    // zero); the record is written once, never sized again.
    template <class Record>
    void sized_message(std::uint32_t tag, const Record& record, std::uint64_t size) {
        length_prefix(tag, size);
        const std::uint64_t start = written();
        record.emit(*this);
        check(written() - start == size, "nested record writer and sizer disagree");
    }
    template <class Range>
    void repeated(std::uint32_t tag, const Range& elements) {
        for (const auto& e : elements) element(tag, as_view(e));
    }
    template <class T>
    void packed_varints(std::uint32_t tag, std::span<const T> values) {
        if (values.empty()) return;
        length_prefix(tag, WireSizer::varints_length(values));
        announce(values.size());
        for (T v : values) varint(WireSizer::wire_value(v));
    }
    void packed_doubles(std::uint32_t tag, std::span<const double> values) {
        if (values.empty()) return;
        length_prefix(tag, 8 * values.size());
        announce(8 * values.size());
        for (double v : values) fixed64(v);
    }
    // The packed list that WireSizer::packed counted: its key and length,
    // then `values(*this)` writes the values one by one (the record's own
    // length check catches values that disagree with it).
    template <class Values>
    void packed(std::uint32_t tag, std::uint64_t length, Values&& values) {
        if (length == 0) return;
        length_prefix(tag, length);
        values(*this);
    }
    // One value of a packed list whose prefix the caller wrote.
    void packed_value(std::uint64_t value) { varint(value); }
    void packed_value(double value) { fixed64(value); }
    // Bytes whose key and length the caller wrote.
    void raw(ByteView bytes) {
        if (bytes.empty()) return;
        if (drain_ != nullptr && bytes.size() > capacity_ - pos_) {
            // Too large for what is left: what is buffered goes first, then
            // the bytes themselves, without a copy, unless they fit.
            drain();
            if (bytes.size() > capacity_) {
                drain_->take(bytes);
                drained_ += bytes.size();
                return;
            }
        }
        check(capacity_ - pos_ >= bytes.size(), "record writer overruns its size");
        std::memcpy(buffer_ + pos_, bytes.data(), bytes.size());
        pos_ += bytes.size();
    }

private:
    static std::size_t stream_buffer_size(std::uint64_t expected) noexcept {
        return static_cast<std::size_t>(std::clamp<std::uint64_t>(expected, STREAM_BUFFER_MIN, STREAM_BUFFER));
    }
    static ByteView as_view(std::string_view text) noexcept { return view_of(text); }
    static ByteView as_view(ByteView bytes) noexcept { return bytes; }
    static ByteView as_view(const Bytes& bytes) noexcept { return bytes; }

    // The exact mode checks a whole list's room at once; the sizer counted
    // these bytes, and a disagreement is caught here rather than written past
    // the buffer.
    void announce(std::size_t n) const {
        if (drain_ == nullptr) check(capacity_ - pos_ >= n, "record writer overruns its size");
    }
    // Room for `n` bytes (at most a buffer's worth), draining when streaming.
    void room(std::size_t n) {
        if (capacity_ - pos_ >= n) return;
        check(drain_ != nullptr, "record writer overruns its size");
        drain();
    }
    void drain() {
        if (pos_ == 0) return;
        drain_->take(ByteView(buffer_, pos_));
        drained_ += pos_;
        pos_ = 0;
    }
    void key(std::uint32_t tag, WireType type) { varint((std::uint64_t{tag} << 3) | static_cast<std::uint8_t>(type)); }
    // The bytes go through a local pointer: a store through a uint8_t
    // pointer may alias the writer's own members, which the compiler would
    // otherwise read again after every byte.
    void varint(std::uint64_t value) {
        room(varint_size(value));
        std::uint8_t* out = buffer_ + pos_;
        while (value >= 0x80) {
            *out++ = static_cast<std::uint8_t>(value | 0x80);
            value >>= 7;
        }
        *out++ = static_cast<std::uint8_t>(value);
        pos_ = static_cast<std::size_t>(out - buffer_);
    }
    void fixed64(double value) {
        room(8);
        std::uint64_t bits;
        std::memcpy(&bits, &value, 8);
        std::uint8_t* out = buffer_ + pos_;
        if constexpr (std::endian::native == std::endian::little) {
            std::memcpy(out, &bits, 8);
        } else {
            for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
        }
        pos_ += 8;
    }

    Bytes out_;
    std::uint8_t* buffer_;
    std::size_t capacity_;
    std::size_t pos_ = 0;
    std::uint64_t expected_;
    std::uint64_t drained_ = 0;
    WireDrain* drain_ = nullptr;
};

// The encoding of a record with `emit(Sink&)`, allocated once.
template <class Record>
Bytes encode(const Record& record) {
    WireSizer sizer;
    record.emit(sizer);
    WireWriter writer(sizer.size());
    record.emit(writer);
    return writer.finish();
}

}  // namespace vexa::ser
