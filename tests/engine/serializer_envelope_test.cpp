/*
 * Checks the serializer's byte layer: the protobuf wire reader behind SerExpression, and the
 * envelopes that ser::seal writes and ser::open_in_place reads. A malformed record must fail with
 * an error naming its field path, innermost field first. Group nesting is capped, unknown fields
 * of any wire type are skipped, and repeated fields append whether packed or not. Stored bytes
 * wrap a payload in a version envelope and, when compressed, in an inner envelope of zstd frames;
 * input with no envelope falls back to being the bare payload. Compressed payloads come back
 * through ser::Decompressor in pieces of at most PIECE bytes, which WireReader consumes as a
 * stream.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <zstd.h>

#include "engine/serializer/encodables.hpp"
#include "engine/serializer/envelope.hpp"
#include "engine/serializer/model_record.hpp"
#include "engine/serializer/expression_record.hpp"
#include "engine/serializer/solution_record.hpp"
#include "tests/engine/serializer_support.hpp"

namespace vexa {
namespace {

using ser::Bytes;
using ser::Version;
using testing::error_text;
using testing::fault_text;
using testing::hex;
using testing::to_hex;

// Parses the bytes as a layout-0 expression record and returns the helper's error text, which
// reads "no error" when parsing succeeds, as the group cases expect.
std::string expression_error(const Bytes& bytes) {
    return error_text([&] { ser::SerExpression::parse(bytes, ser::ExpressionLayout::V0); });
}

TEST(SerializerWire, MalformedRecordsNameTheFieldInnermostFirst) {
    // Every failure below carries this prefix. The field path that follows names the record and
    // field where decoding stopped; key-level faults that belong to no field have no path.
    const std::string prefix = "decoding failed: failed to decode Protobuf message: ";
    struct Case {
        const char* bytes;
        const char* text;
    };
    // 1A is field 3 (offset) sent length-delimited instead of fixed64, and a lone 08 is a key with
    // no varint after it. Of the two long varints, one overflows 64 bits in its tenth byte and the
    // other runs to eleven bytes.
    const Case cases[] = {
        {"1A 00", "SerExpression.offset: invalid wire type: LengthDelimited (expected SixtyFourBit)"},
        {"0D 00 00 00 00", "SerExpression.num_variables: invalid wire type: ThirtyTwoBit (expected Varint)"},
        {"19 00 00", "SerExpression.offset: buffer underflow"},
        {"08", "SerExpression.num_variables: invalid varint"},
        {"08 FF FF FF FF FF FF FF FF FF 02", "SerExpression.num_variables: invalid varint"},
        {"08 FF FF FF FF FF FF FF FF FF FF 01", "SerExpression.num_variables: invalid varint"},
        {"80", "invalid varint"},
        {"00", "invalid tag value: 0"},
        {"0E", "invalid wire type value: 6"},
        {"FF FF FF FF 7F", "invalid key value: 34359738367"},
        {"12 05 01", "SerExpression.active: buffer underflow"},
        {"22 04 00 00 00 00 00 00 00 00", "SerExpression.linear: delimited length exceeded"},
        {"22 04 00 00 00 00", "SerExpression.linear: buffer underflow"},
        {"32 01 80 01", "SerExpression.quad_neighborhood_indices: delimited length exceeded"},
        {"32 01 80", "SerExpression.quad_neighborhood_indices: invalid varint"},
        {"7C", "unexpected end group tag"},
        {"7B 84 01", "unexpected end group tag"},
        {"7B", "invalid varint"},
        {"7A 05 00", "buffer underflow"},
    };
    for (const Case& c : cases) EXPECT_EQ(expression_error(hex(c.bytes)), prefix + c.text) << c.bytes;
}

TEST(SerializerWire, GroupsNestAtMostOneHundredDeep) {
    auto nested = [](int depth) {
        Bytes bytes(static_cast<std::size_t>(depth), 0x7B);  // start group, tag 15
        // The matching end-group keys, (15 << 3) | 4 = 0x7C, close the groups innermost first.
        bytes.insert(bytes.end(), static_cast<std::size_t>(depth), 0x7C);
        return bytes;
    };
    // One hundred nested groups is the deepest the reader accepts; the hundred-and-first start key
    // hits the recursion limit.
    EXPECT_EQ(expression_error(nested(100)), "no error");
    EXPECT_EQ(expression_error(nested(101)),
              "decoding failed: failed to decode Protobuf message: recursion limit reached");
    // Inside a nested message the depth it takes counts: a layout-0 solution's
    // constraints element holds the groups here.
    auto in_element = [&](int depth) {
        const Bytes groups = nested(depth);
        // The element's length, 2 * depth, as a two-byte varint.
        Bytes bytes(4 + groups.size());
        // 0x82 0x01 is the varint 130 = (16 << 3) | 2, the key of field 16 with wire type 2, which
        // the expected error names SerSolution.constraints.
        bytes[0] = 0x82;
        bytes[1] = 0x01;
        // For depth 100 the groups take 200 bytes: the first length byte is 200 | 0x80 = 0xC8 and
        // the second is 200 >> 7 = 1. Two bytes hold any length from 128 to 16383, so both depths
        // used fit.
        bytes[2] = static_cast<std::uint8_t>(groups.size() | 0x80);
        bytes[3] = static_cast<std::uint8_t>(groups.size() >> 7);
        std::copy(groups.begin(), groups.end(), bytes.begin() + 4);
        return error_text([&] { ser::decode_solution_v0(bytes); });
    };
    // 99 parse (the element is then refused: there is no sample for it).
    EXPECT_EQ(in_element(99), "decoding failed: SerSolution: more check results than samples");
    // The element itself takes one level of nesting, so 100 groups inside it exceed the limit that
    // 100 bare groups reach exactly.
    EXPECT_EQ(in_element(100),
              "decoding failed: failed to decode Protobuf message: SerSolution.constraints: recursion limit reached");
}

// Each unknown field is skipped by its own wire type's length rule, so only the final fixed64
// offset, 1.5, is kept.
TEST(SerializerWire, UnknownFieldsOfEveryWireTypeAreSkipped) {
    // Tag 15 as varint, fixed64, bytes, group and fixed32, then the offset.
    const Bytes bytes =
        hex("78 96 01 | 79 01 02 03 04 05 06 07 08 | 7A 02 AA BB | 7B 08 01 7C | 7D 01 02 03 04 |"
            "19 00 00 00 00 00 00 F8 3F");
    const ser::SerExpression r = ser::SerExpression::parse(bytes, ser::ExpressionLayout::V0);
    EXPECT_EQ(r.offset, 1.5);
}

TEST(SerializerWire, RepeatedFieldsTakePackedAndSingleValuesAndAppend) {
    // Field 6 arrives packed (0x32), unpacked (0x30) and packed again, and its values append in
    // arrival order. A single fixed64 under field 8 (0x41) fills the repeated double list.
    const Bytes bytes = hex("32 02 05 06 | 30 07 | 32 01 08 | 41 00 00 00 00 00 00 F0 3F | 08 01 | 08 02");
    const ser::SerExpression r = ser::SerExpression::parse(bytes, ser::ExpressionLayout::V0);
    EXPECT_EQ(r.quad_neighborhood_indices, (std::vector<std::uint32_t>{5, 6, 7, 8}));
    EXPECT_EQ(r.quad_neighborhoods_values, (std::vector<double>{1.0}));
    EXPECT_EQ(r.num_variables, 2u);  // a singular field keeps its last value
}

TEST(SerializerWire, AUint32KeepsTheLowBitsAndStringsMustBeUtf8) {
    // The varint 81 80 80 80 10 is 1 + (16 << 28) = 2^32 + 1; stored in a uint32 only the low 32
    // bits, 1, remain.
    const ser::SerExpression r = ser::SerExpression::parse(hex("08 81 80 80 80 10"), ser::ExpressionLayout::V0);
    EXPECT_EQ(r.num_variables, 1u);
    // The valid string mixes one-, two-, three- and four-byte UTF-8 sequences.
    EXPECT_TRUE(ser::valid_utf8("x\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80"));
    // Each bad input breaks a UTF-8 rule: a byte that never starts a sequence, a lead byte missing
    // its continuation, an overlong form, an encoded surrogate, a code point above U+10FFFF, or a
    // stray continuation byte.
    for (const char* bad : {"\xFF", "\xC3", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80"})
        EXPECT_FALSE(ser::valid_utf8(bad)) << bad;
}

TEST(SerializerEnvelope, StoredFormsOfAPayload) {
    struct Case {
        const char* payload;
        Version version;
        const char* stored;
    };
    // The payload sits as field 2 of an inner envelope, which is field 2 of the version envelope.
    // Version 1 puts field 1 = 1 in front; version 0 writes no version field, so an empty
    // version-0 payload stores as no bytes at all.
    const Case cases[] = {
        {"AA BB CC", Version::V0, "12 05 12 03 AA BB CC"},
        {"AA BB CC", Version::V1, "08 01 12 05 12 03 AA BB CC"},
        {"", Version::V0, ""},
        {"", Version::V1, "08 01"},
    };
    for (const Case& c : cases) {
        const Bytes stored = ser::seal(hex(c.payload), c.version, false, std::nullopt);
        EXPECT_EQ(to_hex(stored), to_hex(hex(c.stored)));
        // Reading must return the same version and payload that were sealed.
        const ser::Opened read = ser::open_in_place(stored);
        EXPECT_EQ(read.version, c.version);
        EXPECT_EQ(to_hex(read.payload), to_hex(hex(c.payload)));
    }
}

TEST(SerializerEnvelope, ReadingFallsBackWhenAnEnvelopeIsMissing) {
    struct Case {
        const char* input;
        std::optional<Version> version;
        const char* payload;
    };
    // Input that parses as an envelope is opened. Otherwise the input comes back whole as the
    // payload with no version, as for a field 1 of the wrong wire type or a field 2 that declares
    // three bytes but holds two.
    const Case cases[] = {
        {"12 05 12 03 AA BB CC", Version::V0, "AA BB CC"},
        {"08 01 12 03 AA BB CC", Version::V1, "AA BB CC"},  // no compression envelope inside
        {"0A 01 78", std::nullopt, "0A 01 78"},             // field 1 is not a varint
        {"", Version::V0, ""},
        {"08 80 80 80 80 10", Version::V0, ""},  // the version keeps its low 32 bits
        {"12 03 AA BB", std::nullopt, "12 03 AA BB"},
    };
    for (const Case& c : cases) {
        const Bytes input = hex(c.input);
        const ser::Opened read = ser::open_in_place(input);
        EXPECT_EQ(read.version, c.version) << c.input;
        EXPECT_EQ(to_hex(read.payload), to_hex(hex(c.payload))) << c.input;
    }
    // Version 3 is not a known version and raises a fault rather than falling back.
    EXPECT_EQ(fault_text([] { ser::open_in_place(hex("08 03")); }), "unkown version");
}

// The payload of stored bytes, its pieces joined as a reader receives them.
Bytes payload_of(const Bytes& stored) {
    const ser::Opened opened = ser::open_in_place(stored);
    // Uncompressed payloads are copied out directly. Compressed ones are pulled from the
    // Decompressor until it returns an empty piece.
    if (!opened.compressed) return Bytes(opened.payload.begin(), opened.payload.end());
    ser::Decompressor source(opened.payload);
    Bytes out;
    // An empty piece marks the end, so a payload is complete only once next() yields nothing.
    for (ser::ByteView piece = source.next(); !piece.empty(); piece = source.next()) {
        EXPECT_LE(piece.size(), ser::Decompressor::PIECE);
        out.insert(out.end(), piece.begin(), piece.end());
    }
    return out;
}

TEST(SerializerEnvelope, CompressedPayloadsRoundTripAtEveryLevel) {
    Bytes payload;
    // 200000 bytes cycling through the residues of 7i modulo 13, repetitive enough that the
    // default level shrinks them below a tenth.
    for (int i = 0; i < 200000; ++i) payload.push_back(static_cast<std::uint8_t>((i * 7) % 13));
    // Besides the default, the levels are zero, negative, far above the usual range and INT_MIN.
    // Each must still round-trip, but only the default is held to the size ratio.
    for (std::optional<int> level : {std::optional<int>(), std::optional<int>(0), std::optional<int>(-5),
                                     std::optional<int>(1000), std::optional<int>(-2147483647 - 1)}) {
        const Bytes stored = ser::seal(payload, Version::V0, true, level);
        if (!level) {
            EXPECT_LT(stored.size(), payload.size() / 10);
        }
        EXPECT_EQ(ser::open_in_place(stored).version, Version::V0);
        EXPECT_TRUE(std::ranges::equal(payload_of(stored), payload));
    }
    // A short frame: 12, n + 4, 08 01 12, n, then the frame.
    const Bytes stored = ser::seal(hex("AA BB CC"), Version::V0, true, std::nullopt);
    ASSERT_GT(stored.size(), 6u);
    EXPECT_EQ(stored[0], 0x12);
    // A one-byte length works only because a three-byte payload keeps the whole record under 128
    // bytes. stored[1] then counts everything after the first two bytes, and stored[5] counts the
    // frame alone.
    EXPECT_EQ(stored[1], stored.size() - 2);
    EXPECT_EQ(to_hex(Bytes(stored.begin() + 2, stored.begin() + 5)), "08 01 12");
    EXPECT_EQ(stored[5], stored.size() - 6);
}

// Writes n as a base-128 varint, low seven bits first, with the high bit marking that more bytes
// follow. For 300 it emits 0xAC (300 & 0x7F = 0x2C, plus 0x80) and then 0x02 (300 >> 7).
void append_length(Bytes& out, std::size_t n) {
    while (n >= 0x80) {
        out.push_back(static_cast<std::uint8_t>(n | 0x80));
        n >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(n));
}

// Stored bytes: `data` in a compression envelope marked compressed by `flag`,
// in a version envelope of version 0.
Bytes compressed_envelope(const Bytes& data, std::uint8_t flag = 1) {
    // The flag is written as a one-byte varint, so it must stay below 128.
    Bytes inner = {0x08, flag, 0x12};
    append_length(inner, data.size());
    inner.insert(inner.end(), data.begin(), data.end());
    Bytes out = {0x12};
    append_length(out, inner.size());
    out.insert(out.end(), inner.begin(), inner.end());
    return out;
}

Bytes frame_of(const Bytes& payload) {
    // Sizes the buffer by ZSTD_compressBound, compresses at level 1, then shrinks the buffer to
    // the bytes written.
    Bytes frame(ZSTD_compressBound(payload.size()));
    frame.resize(ZSTD_compress(frame.data(), frame.size(), payload.data(), payload.size(), 1));
    return frame;
}

// Only DecompressionError is caught; any other exception escapes and fails the case.
std::string decompression_error(const Bytes& input) {
    try {
        payload_of(input);
    } catch (const ser::DecompressionError& error) {
        return error.what();
    }
    return "no error";
}

TEST(SerializerEnvelope, DecompressionJoinsFramesAndReportsZstdErrors) {
    // The second frame ends the field that the first began.
    Bytes two = frame_of(hex("08 01 10"));
    const Bytes second = frame_of(hex("02 18 03"));
    two.insert(two.end(), second.begin(), second.end());
    // A flag of 7 still marks the data as compressed, and the joined output shows the two frames
    // read as one stream.
    EXPECT_EQ(to_hex(payload_of(compressed_envelope(two, 7))), "08 01 10 02 18 03");

    Bytes cut = frame_of(Bytes(1000, 9));
    // Dropping the last byte of a valid frame leaves it truncated.
    cut.pop_back();
    EXPECT_EQ(decompression_error(compressed_envelope(cut)), "incomplete frame");
    // This envelope sets the compressed flag but has no data field, which also reads as an
    // incomplete frame.
    EXPECT_EQ(decompression_error(hex("12 02 08 01")), "incomplete frame");
    // Eight bytes that do not begin a zstd frame produce zstd's own error text.
    EXPECT_EQ(decompression_error(compressed_envelope(hex("00 01 02 03 04 05 06 07"))), "Unknown frame descriptor");
    // Payloads that fill their last piece exactly end there.
    for (std::size_t size : {ser::Decompressor::PIECE, 2 * ser::Decompressor::PIECE}) {
        const Bytes payload(size, 8);
        EXPECT_TRUE(std::ranges::equal(payload_of(compressed_envelope(frame_of(payload))), payload)) << size;
    }
}

TEST(SerializerEnvelope, LargePayloadsComeInPiecesWhateverTheFrameDeclares) {
    // 40 MB of a record: one field whose contents are zeros, then another;
    // in frames that declare their size and frames that do not.
    Bytes payload = {0x7A, 0x80, 0x80, 0x80, 0x13};
    payload.resize(payload.size() + (std::size_t{0x13} << 21), 0);
    // Then field 1 (num_variables) as the varint 5.
    payload.insert(payload.end(), {0x08, 0x05});
    ZSTD_CCtx* ctx = ZSTD_createCCtx();
    for (bool declared : {false, true}) {
        // With the flag off, the frame header does not state the content size.
        ZSTD_CCtx_setParameter(ctx, ZSTD_c_contentSizeFlag, declared ? 1 : 0);
        Bytes frame(ZSTD_compressBound(payload.size()));
        frame.resize(ZSTD_compress2(ctx, frame.data(), frame.size(), payload.data(), payload.size()));
        const Bytes stored = compressed_envelope(frame);
        EXPECT_TRUE(std::ranges::equal(payload_of(stored), payload));
        // The skipped field goes as it arrives; the field after it is read.
        ser::Decompressor source(ser::open_in_place(stored).payload);
        // The reader pulls from the Decompressor one piece at a time, so the 40 MB field is
        // skipped as its pieces arrive and the num_variables after it still parses.
        ser::WireReader reader(source);
        ser::SerExpression r;
        ser::SerExpression::read_into(r, reader, ser::ExpressionLayout::V0);
        EXPECT_EQ(r.num_variables, 5u);
    }
    ZSTD_freeCCtx(ctx);
}

}  // namespace
}  // namespace vexa
