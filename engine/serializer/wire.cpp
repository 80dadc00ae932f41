/*
 * Decodes the proto3 wire format from an in-memory byte range and reports any malformed input by
 * throwing WireError. WireReader keeps the read position and a nesting budget, and it reads raw
 * varints, fixed-width integers and length prefixes. Field holds one field's tag and wire type.
 * Its typed readers check the wire type, read through the shared WireReader, and wrap the work in
 * in_context with the field's name. Repeated scalars are read either packed or as a single value,
 * and fields that are not wanted are skipped, groups included.
 */
#include "engine/serializer/wire.hpp"

#include <type_traits>

namespace vexa::ser {
namespace {

std::string_view wire_type_name(WireType type) {
    switch (type) {
    case WireType::Varint: return "Varint";
    case WireType::SixtyFourBit: return "SixtyFourBit";
    case WireType::LengthDelimited: return "LengthDelimited";
    case WireType::StartGroup: return "StartGroup";
    case WireType::EndGroup: return "EndGroup";
    case WireType::ThirtyTwoBit: return "ThirtyTwoBit";
    }
    raise_fault("wire type out of range");
}

double double_of(std::uint64_t bits) {
    double value;
    std::memcpy(&value, &bits, 8);
    return value;
}

}  // namespace

// Each context pair is written as "message.field: ", in stored order. For example, the pair
// ("Model", "graph") with a buffer underflow gives "failed to decode Protobuf message:
// Model.graph: buffer underflow".
std::string WireError::text() const {
    std::string out = "failed to decode Protobuf message: ";
    for (const auto& [message, field] : context) {
        out += message;
        out += '.';
        out += field;
        out += ": ";
    }
    out += description;
    return out;
}

void WireReader::fail(std::string description) { throw WireError{std::move(description), {}}; }

// Builds the value from the low seven bits of each byte, least significant group first, and stops
// at the first byte below 0x80. For example, AC 02 gives 0x2C | (2 << 7) = 300.
std::uint64_t WireReader::varint() {
    std::uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
        if (pos_ >= end_) fail("invalid varint");
        const std::uint8_t byte = data_[pos_++];
        // The tenth byte may only carry the top bit of the value.
        if (i == 9 && byte > 1) fail("invalid varint");
        value |= std::uint64_t{byte & 0x7Fu} << (7 * i);
        if (byte < 0x80) return value;
    }
    fail("invalid varint");
}

// Assembles the eight bytes in little-endian order, whatever the host's byte order.
std::uint64_t WireReader::fixed64() {
    if (end_ - pos_ < 8) fail("buffer underflow");
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= std::uint64_t{data_[pos_ + static_cast<std::size_t>(i)]} << (8 * i);
    pos_ += 8;
    return value;
}

std::uint32_t WireReader::fixed32() {
    if (end_ - pos_ < 4) fail("buffer underflow");
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value |= std::uint32_t{data_[pos_ + static_cast<std::size_t>(i)]} << (8 * i);
    pos_ += 4;
    return value;
}

// Returns the absolute offset where the length-delimited payload ends, not the length itself. It
// fails before any byte of the payload is consumed if the payload would run past the input.
std::size_t WireReader::length_end() {
    const std::uint64_t length = varint();
    if (length > end_ - pos_) fail("buffer underflow");
    return pos_ + static_cast<std::size_t>(length);
}

// Each call spends one level of the nesting budget. At zero, the read fails instead of recursing
// further.
void WireReader::enter() {
    if (depth_left_ == 0) fail("recursion limit reached");
    --depth_left_;
}

// The depth argument counts down on every nested group, so a deeply nested input fails rather than
// exhausting the stack.
void WireReader::skip(WireType type, std::uint32_t tag, int depth) {
    if (depth == 0) fail("recursion limit reached");
    switch (type) {
    case WireType::Varint: varint(); return;
    case WireType::SixtyFourBit: fixed64(); return;
    case WireType::ThirtyTwoBit: fixed32(); return;
    case WireType::LengthDelimited: pos_ = length_end(); return;
    case WireType::EndGroup: fail("unexpected end group tag");
    case WireType::StartGroup:
        // Groups nest at most RECURSION_LIMIT deep, so the recursion is bounded.
        for (;;) {
            // A key must fit in 32 bits, must have a wire type of 5 or less, and must have a
            // nonzero tag. For example, key 0x0C is tag 1 with EndGroup.
            const std::uint64_t key = varint();
            if (key > 0xFFFF'FFFFu) fail("invalid key value: " + std::to_string(key));
            const auto type_value = static_cast<std::uint8_t>(key & 7);
            if (type_value > 5) fail("invalid wire type value: " + std::to_string(type_value));
            const auto inner_tag = static_cast<std::uint32_t>(key >> 3);
            if (inner_tag == 0) fail("invalid tag value: 0");
            const auto inner = static_cast<WireType>(type_value);
            if (inner == WireType::EndGroup) {
                // An EndGroup closes the group only when its tag matches the tag of the
                // StartGroup.
                if (inner_tag != tag) fail("unexpected end group tag");
                return;
            }
            skip(inner, inner_tag, depth - 1);
        }
    }
}

void Field::expect(WireType wanted) const {
    if (type != wanted)
        WireReader::fail("invalid wire type: " + std::string(wire_type_name(type)) + " (expected " +
                         std::string(wire_type_name(wanted)) + ")");
}

// Skipping gets whatever nesting budget the reader has left.
void Field::skip() { reader_.skip(type, tag, reader_.depth_left()); }

std::uint32_t Field::uint32(std::string_view name) {
    return in_context(name, [&] {
        expect(WireType::Varint);
        // Only the low 32 bits are kept, so 2^32 + 5 reads as 5.
        return static_cast<std::uint32_t>(reader_.varint());
    });
}

std::uint64_t Field::uint64(std::string_view name) {
    return in_context(name, [&] {
        expect(WireType::Varint);
        return reader_.varint();
    });
}

bool Field::boolean(std::string_view name) {
    return in_context(name, [&] {
        expect(WireType::Varint);
        return reader_.varint() != 0;
    });
}

double Field::dbl(std::string_view name) {
    return in_context(name, [&] {
        expect(WireType::SixtyFourBit);
        return double_of(reader_.fixed64());
    });
}

ByteView Field::bytes(std::string_view name) {
    return in_context(name, [&] {
        expect(WireType::LengthDelimited);
        const std::size_t end = reader_.length_end();
        const ByteView view = reader_.slice(reader_.pos(), end);
        reader_.seek(end);
        return view;
    });
}

std::string Field::string(std::string_view name) {
    return in_context(name, [&] {
        expect(WireType::LengthDelimited);
        const std::size_t end = reader_.length_end();
        const std::string_view text = text_of(reader_.slice(reader_.pos(), end));
        // The failure throws before seek, so the position stays at the payload's start.
        if (!valid_utf8(text)) WireReader::fail("invalid string value: data is not UTF-8 encoded");
        reader_.seek(end);
        return std::string(text);
    });
}

template <class T, class Wire>
void Field::append_scalars(std::vector<T>& out, Wire convert) {
    // Only doubles use fixed 64-bit values; every other element type is read as a varint.
    constexpr bool fixed = std::is_same_v<T, double>;
    auto one = [&] {
        if constexpr (fixed)
            return convert(reader_.fixed64());
        else
            return convert(reader_.varint());
    };
    // A packed list arrives as one length-delimited payload. For example, 03 01 96 01 yields 1 and
    // 150.
    if (type == WireType::LengthDelimited) {
        const std::size_t end = reader_.length_end();
        // Each value takes at least one byte (eight for a double), so the room
        // reserved never exceeds what the field's bytes can hold.
        out.reserve(out.size() + (end - reader_.pos()) / (fixed ? 8 : 1));
        while (reader_.pos() < end) out.push_back(one());
        // A varint that runs past the payload's end leaves the position beyond end.
        if (reader_.pos() != end) WireReader::fail("delimited length exceeded");
    } else {
        // An unpacked element is one value per field occurrence, so its wire type must match.
        expect(fixed ? WireType::SixtyFourBit : WireType::Varint);
        out.push_back(one());
    }
}

void Field::append(std::string_view name, std::vector<std::uint32_t>& out) {
    in_context(name, [&] { append_scalars(out, [](std::uint64_t v) { return static_cast<std::uint32_t>(v); }); });
}

std::optional<std::uint64_t> Field::append_checked(std::string_view name, std::vector<std::uint32_t>& out) {
    std::optional<std::uint64_t> wide;
    in_context(name, [&] {
        append_scalars(out, [&](std::uint64_t v) {
            // Only the first oversized value is reported, but every value is still appended
            // truncated.
            if (v > 0xFFFF'FFFFu && !wide) wide = v;
            return static_cast<std::uint32_t>(v);
        });
    });
    return wide;
}

void Field::append(std::string_view name, std::vector<std::uint64_t>& out) {
    in_context(name, [&] { append_scalars(out, [](std::uint64_t v) { return v; }); });
}

void Field::append(std::string_view name, std::vector<std::int64_t>& out) {
    in_context(name, [&] { append_scalars(out, [](std::uint64_t v) { return static_cast<std::int64_t>(v); }); });
}

void Field::append(std::string_view name, std::vector<std::int32_t>& out) {
    in_context(name, [&] {
        // An int32 such as -1 travels as 64-bit two's complement. Its low 32 bits, 0xFFFFFFFF,
        // give back -1.
        append_scalars(out, [](std::uint64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); });
    });
}

void Field::append_flags(std::string_view name, std::vector<std::uint8_t>& out) {
    // Any nonzero value is stored as 1.
    in_context(name, [&] { append_scalars(out, [](std::uint64_t v) { return static_cast<std::uint8_t>(v != 0); }); });
}

void Field::append(std::string_view name, std::vector<double>& out) {
    in_context(name, [&] { append_scalars(out, [](std::uint64_t v) { return double_of(v); }); });
}

// Strings are never packed: each occurrence of the field adds one element.
void Field::append(std::string_view name, std::vector<std::string>& out) { out.push_back(string(name)); }

void Field::append(std::string_view name, std::vector<ByteView>& out) { out.push_back(bytes(name)); }

}  // namespace vexa::ser
