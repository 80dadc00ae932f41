#include "engine/serializer/wire_reader.hpp"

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

std::uint64_t little_endian64(const std::uint8_t* bytes) noexcept {
    std::uint64_t value = 0;
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(&value, bytes, 8);
    } else {
        for (int i = 0; i < 8; ++i) value |= std::uint64_t{bytes[i]} << (8 * i);
    }
    return value;
}

}  // namespace

std::string WireError::description() const {
    switch (fault) {
    case WireFault::InvalidVarint: return "invalid varint";
    case WireFault::InvalidKey: return "invalid key value: " + std::to_string(value);
    case WireFault::InvalidWireTypeValue: return "invalid wire type value: " + std::to_string(value);
    case WireFault::ZeroTag: return "invalid tag value: 0";
    case WireFault::WrongWireType:
        return "invalid wire type: " + std::string(wire_type_name(static_cast<WireType>(value))) + " (expected " +
               std::string(wire_type_name(expected)) + ")";
    case WireFault::BufferUnderflow: return "buffer underflow";
    case WireFault::LengthExceeded: return "delimited length exceeded";
    case WireFault::RecursionLimit: return "recursion limit reached";
    case WireFault::UnexpectedEndGroup: return "unexpected end group tag";
    case WireFault::NotUtf8: return "invalid string value: data is not UTF-8 encoded";
    }
    raise_fault("wire fault out of range");
}

std::string WireError::text() const {
    std::string out = "failed to decode Protobuf message: ";
    for (const auto& [message, field] : context) {
        out += message;
        out += '.';
        out += field;
        out += ": ";
    }
    out += description();
    return out;
}

VexaModelError decoding_error(const WireError& error) { return VexaModelError::from_decode_error(error.text()); }

void WireReader::fail(WireFault fault, std::uint64_t value, WireType expected) {
    if (failure_) return;
    failure_.emplace(WireError{fault, value, expected, {}});
    end_ = cur_;
}

WireReader::WireReader(ByteView input) noexcept
    : cur_(input.data()),
      end_(input.data() + input.size()),
      piece_(input.data()),
      piece_end_(end_),
      input_end_(input.size()),
      limit_(input.size()),
      stream_end_(input.size()) {}

WireReader::WireReader(WireSource& source) noexcept
    : cur_(nullptr),
      end_(nullptr),
      piece_(nullptr),
      piece_end_(nullptr),
      input_end_(OPEN),
      limit_(OPEN),
      stream_end_(OPEN),
      source_(&source) {}

void WireReader::clip() noexcept {
    const auto size = static_cast<std::uint64_t>(piece_end_ - piece_);
    const std::uint64_t room = input_end_ - piece_at_;
    end_ = room < size ? piece_ + room : piece_end_;
}

void WireReader::start_piece(ByteView piece, std::uint64_t at) noexcept {
    piece_at_ = at;
    cur_ = piece_ = piece.data();
    piece_end_ = piece.data() + piece.size();
    clip();
}

bool WireReader::source_piece() {
    if (source_ == nullptr || stream_end_ != OPEN) return false;
    const std::uint64_t at = piece_stop();
    const ByteView piece = source_->next();
    if (piece.empty()) {
        stream_end_ = at;
        return false;
    }
    start_piece(piece, at);
    return true;
}

bool WireReader::next_piece() {
    if (held_.empty()) return source_piece();
    const std::uint64_t at = piece_stop();
    // The held piece just read goes; after the last one, reading goes on in
    // the source's piece where gathering stopped, still valid since no other
    // was taken.
    held_[next_held_ - 1] = Bytes();
    if (next_held_ < held_.size()) {
        start_piece(held_[next_held_++], at);
    } else {
        held_.clear();
        start_piece(resume_, at);
    }
    return true;
}

void WireReader::gather_pieces(std::uint64_t end) {
    // A field's read ends past the pieces gathered for it before another
    // field begins.
    check(held_.empty(), "a field gathered while another one's pieces are held");
    const std::uint64_t start = pos();
    if (cur_ != piece_end_) held_.emplace_back(cur_, piece_end_);
    for (;;) {
        if (!source_piece()) {
            held_.clear();
            return fail(WireFault::BufferUnderflow);
        }
        if (end <= piece_stop()) break;
        held_.emplace_back(piece_, piece_end_);
    }
    // Begun where a piece began, the field lies in the one taken.
    if (held_.empty()) return;
    resume_ = ByteView(piece_, piece_end_);
    next_held_ = 1;
    start_piece(held_.front(), start);
}

bool WireReader::refill() {
    if (cur_ != end_) return true;
    // At the end of the input, or stopped by a failure, or the piece not
    // used up.
    if (failed() || end_ != piece_end_ || pos() >= input_end_) return false;
    return next_piece();
}

std::uint64_t WireReader::varint_at(const std::uint8_t*& p) {
    std::uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
        const std::uint8_t byte = p[i];
        // The tenth byte may only carry the top bit of the value.
        if (i == 9 && byte > 1) break;
        value |= std::uint64_t{byte & 0x7Fu} << (7 * i);
        if (byte < 0x80) {
            p += i + 1;
            return value;
        }
    }
    fail(WireFault::InvalidVarint);
    return 0;
}

std::uint64_t WireReader::varint() {
    if (cur_ != end_ && *cur_ < 0x80) return *cur_++;
    if (end_ - cur_ >= 10) return varint_at(cur_);
    return varint_slow();
}

std::uint64_t WireReader::varint_slow() {
    std::uint64_t value = 0;
    for (int i = 0; i < 10; ++i) {
        if (!readable()) break;
        const std::uint8_t byte = *cur_++;
        if (i == 9 && byte > 1) break;
        value |= std::uint64_t{byte & 0x7Fu} << (7 * i);
        if (byte < 0x80) return value;
    }
    fail(WireFault::InvalidVarint);
    return 0;
}

std::uint64_t WireReader::fixed64() {
    if (end_ - cur_ >= 8) {
        const std::uint64_t value = little_endian64(cur_);
        cur_ += 8;
        return value;
    }
    return fixed(8);
}

std::uint64_t WireReader::fixed(int width) {
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        if (!readable()) {
            fail(WireFault::BufferUnderflow);
            return 0;
        }
        value |= std::uint64_t{*cur_++} << (8 * i);
    }
    return value;
}

std::uint64_t WireReader::length_end() {
    const std::uint64_t length = varint();
    const std::uint64_t at = pos();
    // Checked against the bytes known to exist; while a stream goes on, only
    // against the top of the position range.
    const std::uint64_t known = std::min(input_end_, stream_end_);
    if (failed()) return at;
    if (length > known - at) {
        fail(WireFault::BufferUnderflow);
        return at;
    }
    // Within a record the limit is the end of its input, checked above. A
    // field that ends past a message's end (its key or length may already
    // lie past it) would fail the message once it was read: it fails now,
    // unless the stream does not hold the field, which read from memory is
    // refused first.
    const std::uint64_t end = at + length;
    if (end > limit_) {
        fail(WireFault::LengthExceeded);
        if (reaches(end))
            overrun_ = true;
        else
            *failure_ = WireError{WireFault::BufferUnderflow, 0, WireType::Varint, {}};
        return at;
    }
    return end;
}

void WireReader::skip_to(std::uint64_t end) {
    for (std::uint64_t at = pos(); at < end; at = pos()) {
        if (!readable()) return fail(WireFault::BufferUnderflow);
        cur_ = stop_at(end);
    }
}

bool WireReader::reaches(std::uint64_t end) {
    // A known end of the input took part in every length check.
    if (input_end_ != OPEN) return true;
    bool reached = true;
    while (reached && piece_stop() < end) reached = next_piece();
    // A piece taken in makes bytes readable: a failed reader reads none.
    if (failed()) end_ = cur_;
    return reached;
}

bool WireReader::key(std::uint32_t& tag, WireType& type) {
    const std::uint64_t key = varint();
    if (failed()) return false;
    const auto type_value = static_cast<std::uint8_t>(key & 7);
    if (key > 0xFFFF'FFFFu) {
        fail(WireFault::InvalidKey, key);
    } else if (type_value > 5) {
        fail(WireFault::InvalidWireTypeValue, type_value);
    } else if ((key >> 3) == 0) {
        fail(WireFault::ZeroTag);
    } else {
        tag = static_cast<std::uint32_t>(key >> 3);
        type = static_cast<WireType>(type_value);
        return true;
    }
    return false;
}

bool WireReader::enter() {
    if (depth_left_ == 0) {
        fail(WireFault::RecursionLimit);
        return false;
    }
    --depth_left_;
    return true;
}

void WireReader::skip(WireType type, std::uint32_t tag, int depth) {
    if (depth == 0) return fail(WireFault::RecursionLimit);
    switch (type) {
    case WireType::Varint: varint(); return;
    case WireType::SixtyFourBit: fixed64(); return;
    case WireType::ThirtyTwoBit: fixed(4); return;
    case WireType::LengthDelimited: skip_to(length_end()); return;
    case WireType::EndGroup: return fail(WireFault::UnexpectedEndGroup);
    case WireType::StartGroup:
        // Groups nest at most RECURSION_LIMIT deep, so the recursion is bounded.
        while (!failed()) {
            std::uint32_t inner_tag;
            WireType inner;
            if (!key(inner_tag, inner)) return;
            if (inner == WireType::EndGroup) {
                if (inner_tag != tag) fail(WireFault::UnexpectedEndGroup);
                return;
            }
            skip(inner, inner_tag, depth - 1);
        }
    }
}

template <bool FIXED, class T, class Convert>
void WireReader::packed(std::uint64_t end, std::vector<T>& out, Convert&& convert) {
    gather(end);
    if (failed()) return;
    // Room for as many values as the field's bytes, all at hand now, can
    // hold, never less than plain vector growth gives: many small pieces of
    // one list then cost what one piece would.
    const auto at_most = static_cast<std::size_t>(end - pos()) / (FIXED ? 8 : 1);
    if (out.capacity() - out.size() < at_most) out.reserve(std::max(out.size() + at_most, 2 * out.capacity()));
    while (!failed() && pos() < end) {
        // The values whose bytes lie within the piece go without a check per
        // byte; one that a piece boundary cuts goes through the slow path. A
        // value may run past `end` as far as the end of the input: the field
        // then fails.
        const std::uint8_t* stop = stop_at(end);
        if constexpr (FIXED) {
            for (; stop - cur_ >= 8; cur_ += 8) out.push_back(convert(little_endian64(cur_)));
            if (pos() < end) out.push_back(convert(fixed64()));
        } else {
            while (cur_ < stop && end_ - cur_ >= 10) out.push_back(convert(varint_at(cur_)));
            if (pos() < end) out.push_back(convert(varint()));
        }
    }
    if (!failed() && pos() != end) fail(WireFault::LengthExceeded);
}

template <class Out>
bool WireReader::gather_into(std::uint64_t end, Out& out) {
    gather(end);
    if (failed()) return false;
    out.reserve(out.size() + static_cast<std::size_t>(end - pos()));
    return true;
}

template <class Out>
void WireReader::take(std::uint64_t end, Out& out) {
    if (end > piece_stop() && !gather_into(end, out)) return;
    for (std::uint64_t at = pos(); at < end; at = pos()) {
        if (!readable()) return fail(WireFault::BufferUnderflow);
        const std::uint8_t* stop = stop_at(end);
        // A text appends its bytes as chars: inserting a range of bytes would
        // build a second string first.
        if constexpr (std::is_same_v<Out, std::string>)
            out.append(reinterpret_cast<const char*>(cur_), static_cast<std::size_t>(stop - cur_));
        else
            out.insert(out.end(), cur_, stop);
        cur_ = stop;
    }
}

bool Field::expect(WireType wanted) {
    if (type == wanted) return true;
    reader_.fail(WireFault::WrongWireType, static_cast<std::uint64_t>(type), wanted);
    return false;
}

std::uint64_t Field::length_end() {
    end_ = reader_.length_end();
    return end_;
}

void Field::skip() { reader_.skip(type, tag, reader_.depth_left()); }

void Field::ignore(std::string_view name) {
    in_context(name, [&] {
        if (expect(WireType::LengthDelimited)) reader_.skip_to(length_end());
    });
}

std::uint32_t Field::uint32(std::string_view name) {
    return in_context(name,
                      [&] { return expect(WireType::Varint) ? static_cast<std::uint32_t>(reader_.varint()) : 0u; });
}

std::uint64_t Field::uint64(std::string_view name) {
    return in_context(name, [&] { return expect(WireType::Varint) ? reader_.varint() : 0u; });
}

bool Field::boolean(std::string_view name) {
    return in_context(name, [&] { return expect(WireType::Varint) && reader_.varint() != 0; });
}

double Field::dbl(std::string_view name) {
    return in_context(name, [&] { return expect(WireType::SixtyFourBit) ? double_of(reader_.fixed64()) : 0.0; });
}

ByteView Field::bytes(std::string_view name) {
    check(reader_.source_ == nullptr, "a view into a stream read a piece at a time");
    return in_context(name, [&] {
        if (!expect(WireType::LengthDelimited)) return ByteView();
        const std::uint64_t end = length_end();
        // The whole input is the one piece, and the length was checked against it.
        const std::uint8_t* from = reader_.cur_;
        reader_.cur_ = reader_.stop_at(end);
        return ByteView(from, reader_.cur_);
    });
}

void Field::bytes(std::string_view name, Bytes& out) {
    in_context(name, [&] {
        out.clear();
        if (expect(WireType::LengthDelimited)) reader_.take(length_end(), out);
    });
}

std::string Field::string(std::string_view name) {
    return in_context(name, [&] {
        std::string text;
        if (!expect(WireType::LengthDelimited)) return text;
        reader_.take(length_end(), text);
        if (!reader_.failed() && !valid_utf8(text)) reader_.fail(WireFault::NotUtf8);
        return text;
    });
}

template <class T, class Wire>
void Field::append_scalars(std::vector<T>& out, Wire convert) {
    constexpr bool fixed = std::is_same_v<T, double>;
    if (type == WireType::LengthDelimited) {
        const std::uint64_t end = length_end();
        reader_.packed<fixed>(end, out, convert);
    } else if (expect(fixed ? WireType::SixtyFourBit : WireType::Varint)) {
        const std::uint64_t bits = fixed ? reader_.fixed64() : reader_.varint();
        if (!reader_.failed()) out.push_back(convert(bits));
    }
}

void Field::append(std::string_view name, std::vector<std::uint32_t>& out) {
    in_context(name, [&] { append_scalars(out, [](std::uint64_t v) { return static_cast<std::uint32_t>(v); }); });
}

std::optional<std::uint64_t> Field::append_checked(std::string_view name, std::vector<std::uint32_t>& out) {
    std::optional<std::uint64_t> wide;
    in_context(name, [&] {
        append_scalars(out, [&](std::uint64_t v) {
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
        append_scalars(out, [](std::uint64_t v) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(v)); });
    });
}

void Field::append_flags(std::string_view name, std::vector<std::uint8_t>& out) {
    in_context(name, [&] { append_scalars(out, [](std::uint64_t v) { return static_cast<std::uint8_t>(v != 0); }); });
}

void Field::append(std::string_view name, std::vector<double>& out) {
    in_context(name, [&] { append_scalars(out, [](std::uint64_t v) { return double_of(v); }); });
}

void Field::append(std::string_view name, std::vector<std::string>& out) { out.push_back(string(name)); }

}  // namespace vexa::ser
