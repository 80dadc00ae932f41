#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "engine/serializer/expression_record.hpp"
#include "engine/serializer/field_scan.hpp"
#include "tests/engine/serializer_support.hpp"

namespace vexa {
namespace {

using ser::Bytes;
using ser::ByteView;
using testing::hex;

// How many bytes the scan takes before refusing, fed one byte at a time;
// nothing when it never refuses.
std::optional<std::size_t> refused_after(const Bytes& bytes) {
    ser::FieldScan scan;
    for (std::size_t n = 0; n <= bytes.size(); ++n)
        if (!scan.follow(ByteView(bytes.data(), n))) return n;
    return std::nullopt;
}

bool refused_whole(const Bytes& bytes) { return !ser::FieldScan().follow(bytes); }

std::string reader_error(ByteView bytes) {
    return testing::error_text([&] { ser::SerExpression::parse(bytes, ser::ExpressionLayout::V0); });
}

// The scan refuses only bytes that the reader refuses, and at a byte where
// the reader finds its fault: the bytes up to there give the reader's
// message for the whole. Fed at once or byte by byte, it decides alike.
void expect_agrees_with_reader(const Bytes& bytes) {
    const std::optional<std::size_t> refused = refused_after(bytes);
    EXPECT_EQ(refused.has_value(), refused_whole(bytes)) << testing::to_hex(bytes);
    const std::string whole = reader_error(bytes);
    if (refused) {
        EXPECT_NE(whole, "no error") << testing::to_hex(bytes);
        EXPECT_EQ(reader_error(ByteView(bytes.data(), *refused)), whole) << testing::to_hex(bytes);
    }
}

TEST(FieldScan, RefusesTheKeysAndGroupsThatReadersRefuse) {
    struct Case {
        const char* bytes;
        int refused_after;  // -1: never
    };
    const Case cases[] = {
        {"00", 1},                                          // tag 0
        {"08 01 | 00 00 00", 3},                            // zeros after a whole field
        {"0E", 1},                                          // wire type 6
        {"FF FF FF FF 7F", 5},                              // key past 32 bits
        {"80 80 80 80 80 80 80 80 80 80", 10},              // a key of more than ten bytes
        {"08 FF FF FF FF FF FF FF FF FF 02", 11},           // a value whose tenth byte is too large
        {"7C", 1},                                          // an end group outside any group
        {"7B 84 01", 3},                                    // ended by another tag
        {"7B 78 01 7C | 00", 5},                            // a skipped group, then zeros
        {"12 FF FF FF FF FF FF FF FF 7F", 10},              // a length no buffer holds
        {"12 05 00 00 00 00 00 | 00", 8},                   // a field's contents are not looked at
        {"12 05 00 00", -1},                                // still within the field
        {"19 00 00 00 00 00 00 F0 3F 1D 00 00 00 00", -1},  // fixed-size fields
        {"08", -1},                                         // a value yet to come
        {"80", -1},                                         // a key yet to come
        {"7B 7B 7C", -1},                                   // groups still open
        {"7A 80 80 80 80 01", -1},                          // a long field to come
    };
    for (const Case& c : cases) {
        const Bytes bytes = hex(c.bytes);
        const std::optional<std::size_t> refused = refused_after(bytes);
        if (c.refused_after < 0)
            EXPECT_FALSE(refused) << c.bytes;
        else
            EXPECT_EQ(refused, static_cast<std::size_t>(c.refused_after)) << c.bytes;
        expect_agrees_with_reader(bytes);
    }
}

TEST(FieldScan, GroupsNestAsDeepAsReadersSkipThem) {
    auto nested = [](int depth) {
        Bytes bytes(2 * static_cast<std::size_t>(depth), 0x7C);  // end group, tag 15
        std::fill_n(bytes.begin(), depth, 0x7B);                 // start group, tag 15
        return bytes;
    };
    EXPECT_FALSE(refused_after(nested(100)));
    EXPECT_EQ(refused_after(nested(101)), 101u);
    expect_agrees_with_reader(nested(101));
}

// Random field-like bytes, and fields of every wire type cut and joined at
// random: whenever the scan refuses, so does the reader, with the message
// it gives for the whole.
TEST(FieldScan, RefusesNothingThatReadersTake) {
    std::mt19937 rng(26);
    const Bytes pieces[] = {hex("08 96 01"),    hex("19 00 00 00 00 00 00 F0 3F"),
                            hex("12 02 AA BB"), hex("7B"),
                            hex("7C"),          hex("7D 01 02 03 04"),
                            hex("00"),          hex("80 80"),
                            hex("0F"),          hex("78 01"),
                            hex("73"),          hex("74")};
    for (int round = 0; round < 3000; ++round) {
        Bytes bytes;
        const int n = static_cast<int>(rng() % 8);
        for (int i = 0; i < n; ++i) {
            if (rng() % 4 == 0) {
                bytes.push_back(static_cast<std::uint8_t>(rng()));
            } else {
                const Bytes& piece = pieces[rng() % std::size(pieces)];
                bytes.insert(bytes.end(), piece.begin(), piece.end());
            }
        }
        expect_agrees_with_reader(bytes);
        if (HasFailure()) break;
    }
}

}  // namespace
}  // namespace vexa
