#include "engine/serializer/field_scan.hpp"

#include <limits>

namespace vexa::ser {
namespace {

enum class Varint : std::uint8_t { Read, Incomplete, Invalid };

// A varint at `pos` by WireReader::varint's rule; `pos` moves past it only
// once all its bytes have arrived.
Varint read_varint(ByteView in, std::size_t& pos, std::uint64_t& value) {
    std::uint64_t v = 0;
    std::size_t p = pos;
    for (int i = 0; i < 10; ++i) {
        if (p >= in.size()) return Varint::Incomplete;
        const std::uint8_t byte = in[p++];
        if (i == 9 && byte > 1) return Varint::Invalid;
        v |= std::uint64_t{byte & 0x7Fu} << (7 * i);
        if (byte < 0x80) {
            pos = p;
            value = v;
            return Varint::Read;
        }
    }
    return Varint::Invalid;
}

// No buffer holds more bytes: a field reaching past this is never backed.
constexpr std::uint64_t MAX_RECORD = std::numeric_limits<std::ptrdiff_t>::max();

}  // namespace

bool FieldScan::follow(ByteView arrived) {
    while (!refused_ && next_ < arrived.size()) {
        // Each field is taken whole or not at all: a key or varint value cut
        // by the end of what arrived is read again from its key next time.
        std::size_t p = next_;
        std::uint64_t key = 0;
        const Varint read = read_varint(arrived, p, key);
        if (read == Varint::Incomplete) break;
        if (read == Varint::Invalid || key > 0xFFFF'FFFFu || (key & 7) > 5 || (key >> 3) == 0) {
            refused_ = true;
            break;
        }
        const auto type = static_cast<WireType>(key & 7);
        const auto tag = static_cast<std::uint32_t>(key >> 3);
        if (type == WireType::EndGroup) {
            // Outside a group no reader takes one: a declared field refuses
            // the wire type, an unknown one the unexpected end.
            refused_ = groups_.empty() || groups_.back() != tag;
            if (!refused_) groups_.pop_back();
            next_ = p;
            continue;
        }
        // The reader skips fields inside at most RECURSION_LIMIT - 1 groups.
        if (groups_.size() >= static_cast<std::size_t>(WireReader::RECURSION_LIMIT)) {
            refused_ = true;
            break;
        }
        switch (type) {
        case WireType::Varint: {
            std::uint64_t value = 0;
            const Varint read_value = read_varint(arrived, p, value);
            if (read_value == Varint::Incomplete) return true;
            refused_ = read_value == Varint::Invalid;
            break;
        }
        // `p` is within what arrived, far below the top of size_t.
        case WireType::SixtyFourBit: p += 8; break;
        case WireType::ThirtyTwoBit: p += 4; break;
        case WireType::LengthDelimited: {
            std::uint64_t length = 0;
            const Varint read_length = read_varint(arrived, p, length);
            if (read_length == Varint::Incomplete) return true;
            refused_ = read_length == Varint::Invalid || length > MAX_RECORD - p;
            if (!refused_) p += static_cast<std::size_t>(length);
            break;
        }
        case WireType::StartGroup: groups_.push_back(tag); break;
        case WireType::EndGroup: break;
        }
        if (!refused_) next_ = p;
    }
    return !refused_;
}

}  // namespace vexa::ser
