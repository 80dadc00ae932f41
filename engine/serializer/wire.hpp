#pragma once
// The proto3 wire format, as every stored record uses it.
//
// Writing: a record lists its fields once, in tag order, in a template
// `emit(Sink&)`. `encode` runs it with a sizing sink, allocates the output
// once at that size, runs it again with the writing sink and checks that the
// two agree. Every proto3 default (0, 0.0, false, empty) is left out; the
// `optional_*` fields are written whenever present. A packed list whose
// values a record reads from elsewhere is a walk that puts them into a sink
// one by one (`packed`): its length is the same walk run through
// PackedLength.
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
// division. Written from the index of the top bit (bits - 1), which is one
// instruction, rather than from the number of bits, which costs two more.
constexpr std::size_t varint_size(std::uint64_t value) noexcept {
    const auto top = static_cast<std::size_t>(63 ^ std::countl_zero(value | 1));
    return (top * 9 + 73) / 64;
}
static_assert(varint_size(0) == 1 && varint_size(127) == 1 && varint_size(128) == 2);
static_assert(varint_size((std::uint64_t{1} << 56) - 1) == 8 && varint_size(std::uint64_t{1} << 56) == 9);

constexpr std::size_t key_size(std::uint32_t tag) noexcept { return varint_size(std::uint64_t{tag} << 3); }

// The encoded size of an element of a repeated length-delimited field with a
// one-byte key (tags 1 to 15), never left out, and of such a singular field,
// left out when empty.
constexpr std::uint64_t element_size(std::uint64_t length) noexcept { return 1 + varint_size(length) + length; }
constexpr std::uint64_t field_size(std::uint64_t length) noexcept { return length == 0 ? 0 : element_size(length); }

// int32 and int64 travel as the 64-bit two's complement of their value.
constexpr std::uint64_t int_wire(std::int64_t value) noexcept { return static_cast<std::uint64_t>(value); }

// ---------------------------------------------------------------- writing

// The longest varint (64 bits, seven a byte) and the longest key (a 32-bit
// tag and three bits of wire type).
inline constexpr std::size_t MAX_VARINT_SIZE = 10;
inline constexpr std::size_t MAX_KEY_SIZE = 5;
static_assert(varint_size(UINT64_MAX) == MAX_VARINT_SIZE && varint_size(~std::uint64_t{0} >> 29) == MAX_KEY_SIZE);

// Writes `value` at `out` and returns the end of what it wrote.
inline std::uint8_t* put_varint(std::uint8_t* out, std::uint64_t value) noexcept {
    while (value >= 0x80) {
        *out++ = static_cast<std::uint8_t>(value | 0x80);
        value >>= 7;
    }
    *out++ = static_cast<std::uint8_t>(value);
    return out;
}
inline std::uint8_t* put_fixed64(std::uint8_t* out, double value) noexcept {
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(out, &bits, 8);
    } else {
        for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(bits >> (8 * i));
    }
    return out + 8;
}

// Adds to `bytes` the bytes that WireWriter::Values writes for the same
// calls: a walk that puts the values of a packed list into it counts the
// list's length.
class PackedLength {
public:
    explicit PackedLength(std::uint64_t& bytes) noexcept : bytes_(bytes) {}

    void packed_value(std::uint64_t value) const noexcept { bytes_ += varint_size(value); }
    void packed_value(double) const noexcept { bytes_ += 8; }
    // `count` values 0.0.
    void packed_zeros(std::uint64_t count) const noexcept { bytes_ += 8 * count; }
    // `count` bytes that `fill()` gives when they are written: counting them
    // builds nothing.
    template <class Fill>
    void packed_bytes(std::uint64_t count, Fill&&) const noexcept {
        bytes_ += count;
    }

private:
    std::uint64_t& bytes_;
};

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
    // A packed list, left out when empty: `list.length()` is the bytes that
    // `list.walk(values)` writes, as running that walk through PackedLength
    // counts them.
    template <class List>
    void packed(std::uint32_t tag, List&& list) {
        if (const std::uint64_t length = list.length(); length != 0) element(tag, length);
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
    class Values;

    static constexpr std::size_t STREAM_BUFFER = 128 * 1024;
    // Room for the most written in one step: a key and a varint.
    static constexpr std::size_t STREAM_BUFFER_MIN = 16;
    static_assert(STREAM_BUFFER_MIN >= MAX_KEY_SIZE + MAX_VARINT_SIZE);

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
        if (value) key_and_varint(tag, WireType::Varint, *value);
    }
    void boolean(std::uint32_t tag, bool value) { uint(tag, value ? 1 : 0); }
    void dbl(std::uint32_t tag, double value) {
        if (value != 0.0) optional_dbl(tag, value);
    }
    void optional_dbl(std::uint32_t tag, std::optional<double> value) {
        if (!value) return;
        const std::uint64_t key = key_of(tag, WireType::SixtyFourBit);
        if (capacity_ - pos_ < MAX_KEY_SIZE + 8) room(varint_size(key) + 8);
        pos_ = static_cast<std::size_t>(put_fixed64(put_varint(buffer_ + pos_, key), *value) - buffer_);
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
        key_and_varint(tag, WireType::LengthDelimited, length);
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
    void packed_varints(std::uint32_t tag, std::span<const T> values);
    void packed_doubles(std::uint32_t tag, std::span<const double> values);
    // The packed list that WireSizer::packed counted: its key and length,
    // then `list.walk(values)` writes the values through a Values cursor;
    // they must take exactly that length.
    template <class List>
    void packed(std::uint32_t tag, List&& list);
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
    static constexpr std::uint64_t key_of(std::uint32_t tag, WireType type) noexcept {
        return (std::uint64_t{tag} << 3) | static_cast<std::uint8_t>(type);
    }
    // A key and the varint after it, with one look at the room. The bytes
    // go through a local pointer: a store through a uint8_t pointer may alias
    // the writer's own members, which the compiler would otherwise read again
    // after every byte.
    void key_and_varint(std::uint32_t tag, WireType type, std::uint64_t value) {
        const std::uint64_t key = key_of(tag, type);
        if (capacity_ - pos_ < MAX_KEY_SIZE + MAX_VARINT_SIZE) room(varint_size(key) + varint_size(value));
        pos_ = static_cast<std::size_t>(put_varint(put_varint(buffer_ + pos_, key), value) - buffer_);
    }

    Bytes out_;
    std::uint8_t* buffer_;
    std::size_t capacity_;
    std::size_t pos_ = 0;
    std::uint64_t expected_;
    std::uint64_t drained_ = 0;
    WireDrain* drain_ = nullptr;
};

// The values of one packed list, written through a cursor of their own, so
// that writing a value reads and stores no member of the writer (a byte store
// may alias any of them: each value would read the buffer and the position
// again and store the position back). The writer's position is brought up to
// date where the room runs out and when the list ends.
class WireWriter::Values {
public:
    explicit Values(WireWriter& writer) : writer_(writer) { reload(); }

    void packed_value(std::uint64_t value) {
        if (room_left() < MAX_VARINT_SIZE) renew(varint_size(value));
        out_ = put_varint(out_, value);
    }
    void packed_value(double value) {
        if (room_left() < 8) renew(8);
        out_ = put_fixed64(out_, value);
    }
    // `count` values 0.0.
    void packed_zeros(std::uint64_t count) {
        for (; count != 0; --count) packed_value(0.0);
    }
    // `count` bytes that `fill()` gives.
    template <class Fill>
    void packed_bytes(std::uint64_t count, Fill&& fill) {
        const ByteView bytes = fill();
        check(bytes.size() == count, "packed bytes disagree with their count");
        hand_back();
        writer_.raw(bytes);
        reload();
    }
    // Brings the writer's position up to date: the list ends here.
    void hand_back() noexcept { writer_.pos_ = static_cast<std::size_t>(out_ - writer_.buffer_); }

private:
    std::size_t room_left() const noexcept { return static_cast<std::size_t>(end_ - out_); }
    void reload() noexcept {
        out_ = writer_.buffer_ + writer_.pos_;
        end_ = writer_.buffer_ + writer_.capacity_;
    }
    void renew(std::size_t n) {
        hand_back();
        writer_.room(n);
        reload();
    }

    WireWriter& writer_;
    std::uint8_t* out_;
    std::uint8_t* end_;
};

template <class T>
void WireWriter::packed_varints(std::uint32_t tag, std::span<const T> values) {
    if (values.empty()) return;
    length_prefix(tag, WireSizer::varints_length(values));
    announce(values.size());
    Values out(*this);
    for (T v : values) out.packed_value(WireSizer::wire_value(v));
    out.hand_back();
}

inline void WireWriter::packed_doubles(std::uint32_t tag, std::span<const double> values) {
    if (values.empty()) return;
    length_prefix(tag, 8 * values.size());
    announce(8 * values.size());
    Values out(*this);
    for (double v : values) out.packed_value(v);
    out.hand_back();
}

template <class List>
void WireWriter::packed(std::uint32_t tag, List&& list) {
    const std::uint64_t length = list.length();
    if (length == 0) return;
    length_prefix(tag, length);
    const std::uint64_t start = written();
    Values values(*this);
    list.walk(values);
    values.hand_back();
    check(written() - start == length, "packed list writer and its length disagree");
}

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
