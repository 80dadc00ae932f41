#pragma once
// Reading the proto3 wire format (writing: wire.hpp).
//
// A `WireReader` walks the keys of a message, from memory or from a
// decompressor a piece at a time, and hands each field to the record's
// callback, which reads it through `Field` under the field's name. Records
// nested in a field are read as their bytes arrive, never held as bytes to
// read later. A failure carries the "Message.field: " entries of every
// enclosing field, innermost first, and becomes VexaModelError(Decoding)
// through `decode_record`. The reader never reads past its input, and a
// length never reaches past the message it is read in. What it holds of a
// field that has not ended is the field's bytes that have arrived (a declared
// length reserves nothing), decoded once its end is in hand; lists grow as
// plain vectors do, so that many small pieces of one list cost what one piece
// would.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "engine/error/error.hpp"
#include "engine/error/utf8.hpp"
#include "engine/serializer/wire.hpp"

namespace vexa::ser {

// What makes a record malformed, as its description says it (`WireError`).
enum class WireFault : std::uint8_t {
    InvalidVarint,         // "invalid varint"
    InvalidKey,            // "invalid key value: {value}"
    InvalidWireTypeValue,  // "invalid wire type value: {value}"
    ZeroTag,               // "invalid tag value: 0"
    WrongWireType,         // "invalid wire type: {value} (expected {expected})"
    BufferUnderflow,       // "buffer underflow"
    LengthExceeded,        // "delimited length exceeded"
    RecursionLimit,        // "recursion limit reached"
    UnexpectedEndGroup,    // "unexpected end group tag"
    NotUtf8,               // "invalid string value: data is not UTF-8 encoded"
};

// A malformed record: what is wrong and the enclosing fields, innermost
// first. Internal to the serializer; `decode_record` turns it into
// VexaModelError(Decoding). The texts are made only when it is reported, so
// that a failure that a later field replaces costs little.
struct WireError {
    WireFault fault = WireFault::InvalidVarint;
    // The key or wire type value, or the wire type found.
    std::uint64_t value = 0;
    WireType expected = WireType::Varint;
    std::vector<std::pair<std::string_view, std::string_view>> context;

    std::string description() const;
    // "failed to decode Protobuf message: Msg.field: ...: description".
    std::string text() const;
};

// VexaModelError(Decoding) carrying the error's text.
VexaModelError decoding_error(const WireError& error);

// Where a WireReader takes bytes that are not in memory whole (compressed
// data, decompressed as it is read): each call gives the next piece of the
// stream, and an empty one at its end. A piece stays valid until the next
// call.
class WireSource {
public:
    virtual ByteView next() = 0;

protected:
    ~WireSource() = default;
};

class WireReader;

// One field of a message being read: its tag and wire type, and typed reads
// that check the wire type and name the field in any failure. After a
// failure a read gives a zero or empty value; the message's failure is the
// first one (WireReader).
class Field {
public:
    std::uint32_t tag;
    WireType type;

    std::uint32_t uint32(std::string_view name);
    std::uint64_t uint64(std::string_view name);
    bool boolean(std::string_view name);
    double dbl(std::string_view name);
    // A view into the input, for a reader over a whole input only.
    ByteView bytes(std::string_view name);
    // The contents into `out`, replacing what it held, taken as they arrive.
    void bytes(std::string_view name, Bytes& out);
    std::string string(std::string_view name);

    // Repeated fields: packed or one value per occurrence, appended.
    void append(std::string_view name, std::vector<std::uint32_t>& out);
    void append(std::string_view name, std::vector<std::uint64_t>& out);
    void append(std::string_view name, std::vector<std::int64_t>& out);
    void append(std::string_view name, std::vector<std::int32_t>& out);
    // uint32 values that must not be cut: the first one past 32 bits, if any.
    std::optional<std::uint64_t> append_checked(std::string_view name, std::vector<std::uint32_t>& out);
    // bool flags, one 0/1 byte each.
    void append_flags(std::string_view name, std::vector<std::uint8_t>& out);
    void append(std::string_view name, std::vector<double>& out);
    void append(std::string_view name, std::vector<std::string>& out);

    // A nested message named `nested`, read in place: `fn(Field&)` per field,
    // its failures named inside this field's. A length inside it that passes
    // its end fails this field, "delimited length exceeded", as it is read
    // (the field of that length, "buffer underflow", where the input ends
    // before the length does). A repeated occurrence reads into the same
    // callback.
    template <class Fn>
    void message(std::string_view name, std::string_view nested, Fn&& fn);
    // A record stored whole in this field, read as it arrives as if its bytes
    // were the whole input: `fn(Field&)` per field, reads stop at its end, and
    // its failure names only its own fields. That failure is returned, not
    // the message's, so that the caller reports it in its turn; the field's
    // own failures (its wire type, a length the stream does not hold) are the
    // message's.
    template <class Fn>
    std::optional<WireError> record(std::string_view name, std::string_view nested, Fn&& fn);
    // A length-delimited field read away unlooked-at.
    void ignore(std::string_view name);

    // Skips a field that the message does not declare.
    void skip();

private:
    friend class WireReader;
    Field(WireReader& reader, std::string_view message, std::uint32_t tag_, WireType type_)
        : tag(tag_), type(type_), reader_(reader), message_(message) {}

    // Runs a read of this field, naming the field in a failure that arises in it.
    template <class Fn>
    auto in_context(std::string_view name, Fn&& fn) -> decltype(fn());
    // Whether the field has the wire type `wanted`; a failure if not.
    bool expect(WireType wanted);
    // Reads a length prefix and notes where the field ends.
    std::uint64_t length_end();
    template <class T, class Wire>
    void append_scalars(std::vector<T>& out, Wire convert);

    WireReader& reader_;
    std::string_view message_;
    // The end of a length-delimited field once its length is read; 0 before.
    std::uint64_t end_ = 0;
};

// Reads a stream of fields from memory or from a source a piece at a time.
// Positions count bytes from the start of the stream. Reads stop at the end
// of the input: the whole input's, an embedded record's, or none while a
// source's stream has not ended. Every nested message or record pushes its
// end as the limit (push_limit): a length read inside that reaches past it is
// refused as it is read, before anything inside the field is. A length is
// also checked against the bytes known to exist; past them it is taken on
// trust.
//
// The contents of a list, bytes or text field that runs on past the current
// piece are gathered before they are decoded: its pieces are copied as they
// arrive, up to the one that holds its end, and then read again. So what is
// held of a field that never ends is the bytes of it that arrived, and a
// length that a stream does not back costs no more than the stream gives.
//
// A failure is a value, not an exception: the first one is kept and the
// reader stops (nothing more is readable, every read gives zero), so that
// the loops end at once. A record nested in a field takes its own failure
// with it and reading goes on after the field; a whole message's failure is
// thrown once, when its reading ends. A stream of many small records that
// fail costs what reading them costs, not an exception each.
class WireReader {
public:
    static constexpr int RECURSION_LIMIT = 100;
    // No end: a record read to the end of its input, a stream not yet ended.
    static constexpr std::uint64_t OPEN = UINT64_MAX;

    explicit WireReader(ByteView input) noexcept;
    explicit WireReader(WireSource& source) noexcept;
    WireReader(const WireReader&) = delete;
    WireReader& operator=(const WireReader&) = delete;

    // Reads a whole message, up to the end of the input, calling `fn(Field&)`
    // for every field; throws its failure (WireError).
    template <class Fn>
    void read(std::string_view message, Fn&& fn);

    // The position in the stream: the bytes read so far.
    std::uint64_t pos() const noexcept { return piece_at_ + static_cast<std::uint64_t>(cur_ - piece_); }
    bool failed() const noexcept { return failure_.has_value(); }

private:
    friend class Field;

    // Reads the fields of a message up to `end`, where the last must end
    // exactly, or with `end` OPEN up to the end of the input; stops at a
    // failure.
    template <class Fn>
    void fields(std::string_view message, std::uint64_t end, Fn&& fn);
    // Makes `end` the limit for the lengths read until pop_limit, which is
    // given the limit this returns.
    std::uint64_t push_limit(std::uint64_t end) noexcept {
        const std::uint64_t outer = limit_;
        limit_ = end;
        return outer;
    }
    void pop_limit(std::uint64_t outer) noexcept {
        limit_ = outer;
        // A length past this message's end has failed it; the field that
        // holds the message names the failure.
        overrun_ = false;
    }
    // Whether a byte remains before the end of the input (fetching a piece
    // if needed).
    bool readable() { return cur_ != end_ || refill(); }
    // Keeps the first failure and stops the reader.
    void fail(WireFault fault, std::uint64_t value = 0, WireType expected = WireType::Varint);

    std::uint64_t varint();
    std::uint64_t fixed64();
    // A little-endian value of `width` bytes, read a byte at a time.
    std::uint64_t fixed(int width);
    // A length prefix; returns the end position. A length past the limit is
    // a failure of the message that the limit ends (overrun_), or "buffer
    // underflow" when the stream ends first, as the field would.
    std::uint64_t length_end();
    // Reads away the bytes up to `end`; "buffer underflow" when they stop.
    void skip_to(std::uint64_t end);
    // Whether the stream holds the bytes up to `end`, reading them away to
    // find out when nothing else tells (a failed reader included).
    bool reaches(std::uint64_t end);
    void skip(WireType type, std::uint32_t tag, int depth);
    // A field's key; false (a failure) for one that no record takes.
    bool key(std::uint32_t& tag, WireType& type);
    // One level deeper; false (a failure) past RECURSION_LIMIT.
    bool enter();
    void leave() noexcept { ++depth_left_; }
    // How much deeper messages and groups may still nest.
    int depth_left() const noexcept { return depth_left_; }

    // Makes the next piece readable once the current one is used up; false
    // at the end of the input, at the end of the stream and after a failure.
    bool refill();
    // Moves to the next piece: a held one, or the source's; false at the end
    // of the stream.
    bool next_piece();
    bool source_piece();
    // Makes `piece`, which starts at stream position `at`, the current one.
    void start_piece(ByteView piece, std::uint64_t at) noexcept;
    // The stream position where the current piece ends.
    std::uint64_t piece_stop() const noexcept { return piece_at_ + static_cast<std::uint64_t>(piece_end_ - piece_); }
    // Makes the bytes up to `end` readable without taking another piece from
    // the source: those of the pieces before the one that holds `end` are
    // copied as they come and read again (held_). "buffer underflow" when
    // the stream ends first.
    void gather(std::uint64_t end) {
        if (end > piece_stop() && !failed()) gather_pieces(end);
    }
    void gather_pieces(std::uint64_t end);
    // Where reading must stop within the current piece.
    void clip() noexcept;
    // The end of the readable bytes that lie before stream position `end`.
    const std::uint8_t* stop_at(std::uint64_t end) const noexcept {
        const auto readable = static_cast<std::uint64_t>(end_ - piece_);
        return end - piece_at_ < readable ? piece_ + (end - piece_at_) : end_;
    }
    // A varint whose ten bytes, or fewer, lie before end_.
    std::uint64_t varint_at(const std::uint8_t*& p);
    std::uint64_t varint_slow();
    // Appends the values of a packed field that ends at `end`, each as
    // `convert` makes it from its wire bits.
    template <bool FIXED, class T, class Convert>
    void packed(std::uint64_t end, std::vector<T>& out, Convert&& convert);
    // The bytes up to `end` appended to `out`.
    template <class Out>
    void take(std::uint64_t end, Out& out);
    // Gathers a field that runs on past this piece and makes room in `out`
    // for its contents; false when the stream ends first. Kept out of line,
    // so that a field within its piece is taken as a short one.
    template <class Out>
    [[gnu::noinline]] bool gather_into(std::uint64_t end, Out& out);
    // Runs `read` over the bytes up to `end` as a record of their own, and
    // returns its failure, leaving the reader as it was before it.
    template <class Read>
    std::optional<WireError> embedded(std::uint64_t end, Read&& read);

    const std::uint8_t* cur_;
    // The end of what may be read now: the piece's end, or the input's end
    // within it; `cur_` once the reader has failed.
    const std::uint8_t* end_;
    const std::uint8_t* piece_;
    const std::uint8_t* piece_end_;
    std::uint64_t piece_at_ = 0;
    // Where reads stop: the whole input's end or an embedded record's.
    std::uint64_t input_end_;
    // The end of the innermost message or record: no length passes it.
    std::uint64_t limit_;
    // OPEN until the source has ended.
    std::uint64_t stream_end_;
    WireSource* source_ = nullptr;
    // Copies of the pieces of a gathered field, read before the rest of the
    // source's piece `resume_` that holds its end; each is freed once read.
    std::vector<Bytes> held_;
    std::size_t next_held_ = 0;
    ByteView resume_;
    int depth_left_ = RECURSION_LIMIT;
    // The failure is a length past the end of the message being read: the
    // fields within the message leave it unnamed.
    bool overrun_ = false;
    std::optional<WireError> failure_;
};

// Parses `input` as one message, calling `fn(Field&)` for every field;
// throws its failure.
template <class Fn>
void parse_message(ByteView input, std::string_view message, Fn&& fn) {
    WireReader reader(input);
    reader.read(message, fn);
}

// Runs a parse and turns a WireError into VexaModelError(Decoding).
template <class Fn>
auto decode_record(Fn&& fn) -> decltype(fn()) {
    try {
        return fn();
    } catch (const WireError& error) {
        throw decoding_error(error);
    }
}

// A part of a record read before its turn comes to be judged: its value, or
// the failure that reading it gave. A record reports its errors in a fixed
// order of its parts, whatever order their fields arrive in, and a later
// occurrence of a field replaces an earlier one with its failure. A failure
// becomes its error only when its turn comes.
template <class T>
class Pending {
public:
    explicit Pending(T value) : state_(std::move(value)) {}
    explicit Pending(WireError failure) : state_(std::move(failure)) {}
    explicit Pending(VexaModelError error) : state_(std::move(error)) {}

    bool failed() const noexcept { return state_.index() != 0; }
    // The value, or the error thrown.
    T& get() {
        check_value();
        return std::get<T>(state_);
    }
    const T& get() const {
        check_value();
        return std::get<T>(state_);
    }

private:
    void check_value() const {
        if (const WireError* failure = std::get_if<WireError>(&state_)) throw decoding_error(*failure);
        if (const VexaModelError* error = std::get_if<VexaModelError>(&state_)) throw *error;
    }

    std::variant<T, WireError, VexaModelError> state_;
};

// The record nested in field `f`, read into `value` by `fn(value, field)`
// for each of its fields as they arrive: the value, or the failure that
// reading it gave. The field's own failures are the message's.
template <class T, class Fn>
Pending<T> read_nested(Field& f, std::string_view name, std::string_view message, T value, Fn&& fn);

inline bool valid_utf8(std::string_view text) noexcept { return utf8::valid(text); }

// ---------------------------------------------------------------- templates

template <class Fn>
auto Field::in_context(std::string_view name, Fn&& fn) -> decltype(fn()) {
    const bool failed_before = reader_.failed();
    auto name_failure = [&] {
        if (failed_before || !reader_.failed()) return;
        // Read from memory whole, a field whose length overruns the stream is
        // refused as it begins, before anything inside it is looked at.
        if (end_ != 0 && !reader_.reaches(end_))
            *reader_.failure_ = WireError{WireFault::BufferUnderflow, 0, WireType::Varint, {}};
        if (!reader_.overrun_) reader_.failure_->context.emplace_back(message_, name);
    };
    if constexpr (std::is_void_v<decltype(fn())>) {
        fn();
        name_failure();
    } else {
        auto result = fn();
        name_failure();
        return result;
    }
}

template <class Fn>
void Field::message(std::string_view name, std::string_view nested, Fn&& fn) {
    in_context(name, [&] {
        if (!expect(WireType::LengthDelimited)) return;
        const std::uint64_t end = length_end();
        if (reader_.failed() || !reader_.enter()) return;
        const std::uint64_t outer = reader_.push_limit(end);
        reader_.fields(nested, end, fn);
        reader_.pop_limit(outer);
        reader_.leave();
    });
}

template <class Fn>
std::optional<WireError> Field::record(std::string_view name, std::string_view nested, Fn&& fn) {
    std::optional<WireError> failure;
    in_context(name, [&] {
        if (!expect(WireType::LengthDelimited)) return;
        const std::uint64_t end = length_end();
        if (reader_.failed()) return;
        failure = reader_.embedded(end, [&] { reader_.fields(nested, WireReader::OPEN, fn); });
        // What a failed record leaves unread goes as it arrives.
        reader_.skip_to(end);
    });
    return failure;
}

template <class T, class Fn>
Pending<T> read_nested(Field& f, std::string_view name, std::string_view message, T value, Fn&& fn) {
    if (std::optional<WireError> failure = f.record(name, message, [&](Field& g) { fn(value, g); }))
        return Pending<T>(std::move(*failure));
    return Pending<T>(std::move(value));
}

template <class Fn>
void WireReader::read(std::string_view message, Fn&& fn) {
    fields(message, OPEN, fn);
    if (failure_) throw std::move(*failure_);
}

template <class Fn>
void WireReader::fields(std::string_view message, std::uint64_t end, Fn&& fn) {
    while (!failed() && (end == OPEN ? readable() : pos() < end)) {
        std::uint32_t tag;
        WireType type;
        if (!key(tag, type)) return;
        Field field(*this, message, tag, type);
        fn(field);
    }
    if (!failed() && end != OPEN && pos() != end) fail(WireFault::LengthExceeded);
}

template <class Read>
std::optional<WireError> WireReader::embedded(std::uint64_t end, Read&& read) {
    const std::uint64_t input_end = input_end_;
    const std::uint64_t outer = push_limit(end);
    const int depth = depth_left_;
    input_end_ = end;
    depth_left_ = RECURSION_LIMIT;
    clip();
    read();
    std::optional<WireError> failure = std::move(failure_);
    failure_.reset();
    input_end_ = input_end;
    pop_limit(outer);
    depth_left_ = depth;
    clip();
    return failure;
}

}  // namespace vexa::ser
