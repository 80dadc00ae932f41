/*
 * Checks the serializer for run timings and solutions against exact bytes and exact error texts.
 * Timing tests encode Timing values, compare them with hand-written hex, decode them back, and map
 * float seconds to Instant values. Solution tests build one worked example, compare its layout-1
 * payload byte for byte, and load it through the versioned envelope, both plain and compressed.
 * Further tests probe the bit packing, the optional parts, name and sense rules, and malformed
 * records for the layout-1 reader (decode_solution_v1) and the older layout-0 reader
 * (decode_solution_v0).
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/serializer/encodables.hpp"
#include "engine/serializer/solution_record.hpp"
#include "engine/serializer/timing_record.hpp"
#include "tests/engine/serializer_support.hpp"
#include "tests/engine/solution_fixtures.hpp"

namespace vexa {
namespace {

using ser::Bytes;
using soltest::make_solution;
using testing::error_text;
using testing::fault_text;
using testing::hex;
using testing::to_hex;

// A full timing must encode to the given hex, three fields in order, and decode to an equal value;
// zero QPU time is still written because it is present.
TEST(SerializerTiming, RecordsAndTheirInstants) {
    const Timing full{Instant{1, 500000000}, Instant{2, 0}, 0.0};
    const Bytes bytes = ser::encode_timing(full);
    EXPECT_EQ(to_hex(bytes), to_hex(hex("09 00 00 00 00 00 00 F8 3F | 11 00 00 00 00 00 00 00 40 |"
                                        "19 00 00 00 00 00 00 00 00")));
    EXPECT_EQ(ser::decode_timing(bytes), full);
    // The epoch twice without QPU time is no bytes at all, and back.
    EXPECT_TRUE(ser::encode_timing(Timing{}).empty());
    EXPECT_EQ(ser::decode_timing(Bytes()), Timing{});
    // A stop before the start is kept as it is.
    const Timing backwards{Instant{10, 0}, Instant{3, 0}, std::nullopt};
    EXPECT_EQ(ser::decode_timing(ser::encode_timing(backwards)), backwards);
    EXPECT_EQ(error_text([] { ser::decode_timing(hex("0A 00")); }),
              "decoding failed: failed to decode Protobuf message: SerTiming.start: invalid wire type: LengthDelimited "
              "(expected SixtyFourBit)");
    // An Instant one second before the epoch cannot be encoded; encoding reports a fault rather
    // than writing it.
    EXPECT_EQ(fault_text([] { ser::encode_timing(Timing{Instant{-1, 0}, Instant{}, std::nullopt}); }),
              "second time provided was later than self");
}

// Checks that instant_after_epoch rounds to the nearest nanosecond with ties to even, for example
// 0x1p-30 s is about 0.93 ns and becomes 1, while 0x1p-32 s is about 0.23 ns and becomes 0.
TEST(SerializerTiming, SecondsBecomeInstantsToTheNearestNanosecond) {
    struct Case {
        double seconds;
        std::int64_t whole;
        std::uint32_t nanos;
    };
    // 3 * 0x1p-10 s is 2929687.5 ns, whose even neighbour is 2929688; -0.0 is accepted as zero,
    // unlike -1.0 below.
    const Case cases[] = {
        {1.5, 1, 500000000},       {-0.0, 0, 0},         {0x1p-32, 0, 0},
        {0x1p-30, 0, 1},           {0x1p-10, 0, 976562},  // 976562.5 ns: the tie goes to the even count
        {3 * 0x1p-10, 0, 2929688}, {1.25, 1, 250000000}, {0x1p62, std::int64_t{1} << 62, 0},
    };
    for (const Case& c : cases) {
        const Instant at = ser::instant_after_epoch(c.seconds);
        EXPECT_EQ(at.seconds, c.whole) << c.seconds;
        EXPECT_EQ(at.nanoseconds, c.nanos) << c.seconds;
    }
    const std::string negative = "cannot convert float seconds to Duration: value is negative";
    const std::string too_big = "cannot convert float seconds to Duration: value is either too big or NaN";
    // The limits are checked in order: a negative value, then NaN or a value too big for the
    // duration (0x1p64), then 0x1p63, which fits the duration but overflows when added to the
    // instant.
    EXPECT_EQ(fault_text([] { ser::instant_after_epoch(-1.0); }), negative);
    EXPECT_EQ(fault_text([] { ser::instant_after_epoch(std::nan("")); }), too_big);
    EXPECT_EQ(fault_text([] { ser::instant_after_epoch(0x1p64); }), too_big);
    EXPECT_EQ(fault_text([] { ser::instant_after_epoch(0x1p63); }), "overflow when adding duration to instant");
}

// The worked example: x binary (1, 0), s spin (+1, -1), n integer (3, -2),
// r real (0.5, 2.25), counts 3 and 1, objective values 1.5 and -0.75, the
// constraint result c0 = (true, false).
Solution example() {
    // Two samples over four columns, one per ColumnKind, so the encoding exercises every kind's
    // own value list.
    Solution s = make_solution({{"x", ColumnKind::Binary, {1, 0}},
                                {"s", ColumnKind::Spin, {1, -1}},
                                {"n", ColumnKind::Integer, {3, -2}},
                                {"r", ColumnKind::Real, {0.5, 2.25}}},
                               {3, 1});
    s.obj_values = std::vector<double>{1.5, -0.75};
    // A single constraint, so the reader's feasibility per sample can only equal c0's results.
    s.constraints.insert("c0", Flags{true, false});
    return s;
}

const char* const EXAMPLE_V1 =
    "08 02 | 12 01 78 12 01 73 12 01 6E 12 01 72 | 1A 08 4D 69 6E 69 6D 69 7A 65 | 2A 04 00 01 02 03 | 32 01 01 |"
    "38 01 | 42 01 02 | 48 01 | 52 0B 03 FE FF FF FF FF FF FF FF FF 01 |"
    "5A 10 00 00 00 00 00 00 E0 3F 00 00 00 00 00 00 02 40 | 62 02 03 01 |"
    "6A 10 00 00 00 00 00 00 F8 3F 00 00 00 00 00 00 E8 BF | 8A 01 01 01 | 90 01 01 | AA 01 02 63 30";

// The worked example must give the 105-byte EXAMPLE_V1 payload; encode_versioned wraps it in 6
// more bytes, and the first six are checked exactly.
TEST(SerializerSolution, TheWorkedExampleBothWays) {
    const Solution s = example();
    const Bytes payload = ser::encode_solution(s);
    EXPECT_EQ(payload.size(), 105u);
    EXPECT_EQ(to_hex(payload), to_hex(hex(EXAMPLE_V1)));
    const Bytes stored = ser::encode_versioned(s, false, std::nullopt);
    EXPECT_EQ(stored.size(), 111u);
    EXPECT_EQ(to_hex(Bytes(stored.begin(), stored.begin() + 6)), "08 01 12 6b 12 69");

    // feasible is not set on the input, but reading fills it in from the check results, so the
    // expected value adds it as {true, false}.
    Solution expected = s;
    expected.feasible = Flags{true, false};
    EXPECT_TRUE(ser::load_solution(stored) == expected);
    EXPECT_TRUE(ser::decode_solution_v1(hex(EXAMPLE_V1)) == expected);
    // No compression level, -1 and 22 are each passed through encode_versioned with compression
    // on, and every result must load to the same solution.
    for (std::optional<int> level : {std::optional<int>(), std::optional<int>(-1), std::optional<int>(22)})
        EXPECT_TRUE(ser::load_solution(ser::encode_versioned(s, true, level)) == expected);
}

// Binary bits are packed column after column, low bit first: a = 1,0,1,1,0 then b = 0,1,1,0,1 give
// bits 1,0,1,1,0,0,1,1 | 0,1, which is 0xCD, 0x02.
TEST(SerializerSolution, BitPacking) {
    Solution two = make_solution(
        {{"a", ColumnKind::Binary, {1, 0, 1, 1, 0}}, {"b", ColumnKind::Binary, {0, 1, 1, 0, 1}}}, {1, 1, 1, 1, 1});
    two.constraints.insert("k1", Flags{true, false, true});
    two.constraints.insert("k2", Flags{true, true, false});
    // Constraint results are packed sample after sample instead: rows (T,T), (F,T), (T,F) give
    // bits 1,1,0,1,1,0, which is 0x1B.
    Solution three_rows = make_solution({{"a", ColumnKind::Real, {0, 0, 0}}}, {1, 1, 1});
    three_rows.constraints = two.constraints;
    const ser::SerSolution r = ser::SerSolution::make(two);
    EXPECT_EQ(to_hex(r.bins), "cd 02");
    EXPECT_EQ(r.n_bins, 2u);
    EXPECT_EQ(to_hex(ser::SerSolution::make(three_rows).constraints), "1b");

    Solution nine;
    // Nine binary columns of one sample set nine bits, so they spill into a second byte, giving ff
    // 01.
    for (char name = 'a'; name < 'j'; ++name) nine.add_binary(std::string(1, name), std::vector<double>{1.0});
    EXPECT_EQ(to_hex(ser::SerSolution::make(nine).bins), "ff 01");
    // Spin -1 is bit 1.
    EXPECT_EQ(to_hex(ser::SerSolution::make(make_solution({{"s", ColumnKind::Spin, {-1, 1, -1}}}, {})).spins), "05");
}

// Shows which optional parts survive a round trip and which the reader rebuilds, rather than
// reading them back as written.
TEST(SerializerSolution, OptionalPartsAsTheyAreWrittenAndRead) {
    Solution s = make_solution({{"a", ColumnKind::Binary, {1, 0}}}, {2, 2});
    s.timing = Timing{};
    s.obj_values = std::vector<double>{};    // present but empty: read back absent
    s.feasible = Flags{false, false};        // not stored without check results
    s.variable_bounds.insert("a", Flags{});  // shorter than the samples: written as true
    // An empty Timing encodes to no bytes, yet it is still written as a present, empty field (the
    // "22 00" found below), so it reads back present.
    const ser::SerSolution r = ser::SerSolution::make(s);
    EXPECT_EQ(to_hex(*r.timing), "");
    const Bytes bytes = ser::encode_solution(s);
    EXPECT_NE(to_hex(bytes).find("22 00"), std::string::npos);
    const Solution back = ser::decode_solution_v1(bytes);
    // The stored feasibility {false, false} is dropped; reading recomputes {true, true} from the
    // bound "a", whose missing entries were written as true.
    EXPECT_EQ(back.timing, std::optional<Timing>(Timing{}));
    EXPECT_FALSE(back.obj_values.has_value());
    EXPECT_EQ(back.variable_bounds.find("a")->size(), 2u);
    EXPECT_EQ(back.feasible, std::optional<Flags>(Flags{true, true}));

    // Without columns: no samples, the lists kept, no feasibility.
    Solution bare = Solution::with_sense(Sense::Max);
    bare.counts = {4};
    bare.raw_energies = std::vector<double>{-1.0};
    bare.constraints.insert("gone", Flags{true});
    const Solution bare_back = ser::decode_solution_v1(ser::encode_solution(bare));
    EXPECT_EQ(bare_back.counts, std::vector<std::uint64_t>{4});
    EXPECT_EQ(bare_back.raw_energies, std::optional<std::vector<double>>(std::vector<double>{-1.0}));
    EXPECT_TRUE(bare_back.constraints.empty());
    EXPECT_FALSE(bare_back.feasible.has_value());
    EXPECT_EQ(bare_back.sense, Sense::Max);
}

// Covers the reader's rules for names, senses and extreme integer values.
TEST(SerializerSolution, ReadingNamesSensesAndUnusualShapes) {
    // Two constraints without names over 2 samples: "c0", "c1".
    const Solution named =
        ser::decode_solution_v1(hex("08 02 | 12 01 61 | 1A 03 4D 69 6E | 2A 01 03 |"
                                    "5A 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 |"
                                    "62 02 01 01 | 8A 01 01 0D | 90 01 02"));
    // Unnamed constraint results are named by position, c0 and c1, each with one flag per sample.
    EXPECT_EQ(*named.constraints.find("c0"), (Flags{true, true}));
    EXPECT_EQ(*named.constraints.find("c1"), (Flags{false, true}));
    // Bound results without names take the variable names; code 4 drops a
    // column; a name list longer than the codes is cut.
    const Solution bounds =
        ser::decode_solution_v1(hex("08 01 | 12 01 61 12 01 62 12 01 63 | 1A 03 4D 61 78 |"
                                    "2A 02 04 03 | 5A 08 00 00 00 00 00 00 F0 3F | 62 01 01 |"
                                    "9A 01 01 02 | A0 01 02"));
    EXPECT_EQ(bounds.variable_names(), std::vector<std::string>{"b"});
    EXPECT_EQ(bounds.sense, Sense::Max);
    EXPECT_EQ(*bounds.variable_bounds.find("a"), (Flags{false}));
    EXPECT_EQ(*bounds.variable_bounds.find("b"), (Flags{true}));
    EXPECT_EQ(bounds.feasible, std::optional<Flags>(Flags{false}));
    // One byte of results with n_constraints 2: three rows for three samples.
    const Solution rows =
        ser::decode_solution_v1(hex("08 03 | 1A 03 4D 69 6E | 62 03 01 01 01 | 8A 01 01 FF | 90 01 02"));
    EXPECT_EQ(rows.constraints.find("c0")->size(), 3u);

    // The sense must match one stored spelling exactly: an empty record, a lower-case spelling and
    // a leading space all fail with the same text.
    const std::string no_sense = "decoding failed: Matching variant not found";
    for (const char* bytes : {"", "1A 08 6D 69 6E 69 6D 69 7A 65", "1A 04 20 4D 69 6E"})
        EXPECT_EQ(error_text([&] { ser::decode_solution_v1(hex(bytes)); }), no_sense) << bytes;
    EXPECT_EQ(
        error_text([] { ser::decode_solution_v1(hex("1A 01 FF")); }),
        "decoding failed: failed to decode Protobuf message: SerSolution.sense: invalid string value: data is not "
        "UTF-8 encoded");
    // The integer extremes: the largest rounds to 2^63 and is refused.
    EXPECT_EQ(error_text([] {
                  // The largest int64 value is not exact as a double; it rounds to 2^63, which no
                  // integer column can hold, so the sample is refused without the "decoding
                  // failed" prefix.
                  ser::decode_solution_v1(
                      hex("08 01 | 12 01 6E | 1A 03 4D 69 6E | 2A 01 02 | 52 09 FF FF FF FF FF FF FF FF 7F"));
              }),
              "sample contains incompatible variable assignments");
    // The lowest int64, -2^63, is exact as a double and reads back unchanged.
    const Solution lowest = ser::decode_solution_v1(
        hex("08 01 | 12 01 6E | 1A 03 4D 69 6E | 2A 01 02 | 52 0A 80 80 80 80 80 80 80 80 80 01 | 62 01 01"));
    EXPECT_EQ(lowest.samples.at(0).value.values(), std::vector<double>{-0x1p63});
}

// Each record breaks one structural rule of layout 1, and each is refused with its own message.
TEST(SerializerSolution, RecordsOutsideTheFormatAreRefused) {
    struct Case {
        const char* bytes;
        const char* text;
    };
    const Case cases[] = {
        {"08 02 | 12 01 61 | 1A 03 4D 69 6E | 2A 01 05", "decoding failed: SerSolution: column kind 5 is unknown"},
        {"08 02 | 12 01 61 | 1A 03 4D 69 6E | 2A 01 03 | 5A 08 00 00 00 00 00 00 00 00",
         "decoding failed: SerSolution: column a has fewer values than samples"},
        {"08 05 | 12 01 61 12 01 62 | 1A 03 4D 69 6E | 2A 02 00 00 | 32 01 07 | 38 02",
         "decoding failed: SerSolution: column b has fewer values than samples"},
        // 2^60 samples declared by a short record.
        {"08 80 80 80 80 80 80 80 80 10 | 1A 03 4D 69 6E | 8A 01 01 FF | 90 01 01",
         "decoding failed: SerSolution: num_samples exceeds what the record can hold"},
    };
    // The bytes are printed on failure so that the failing case can be identified.
    for (const Case& c : cases)
        EXPECT_EQ(error_text([&] { ser::decode_solution_v1(hex(c.bytes)); }), c.text) << c.bytes;
}

// Every per-sample list (counts, objective values, raw energies, constraint results and bound
// results) must have exactly one entry per sample; too few and too many are both refused.
TEST(SerializerSolution, ListsThatDisagreeWithTheRowsAreRefused) {
    // Two samples of one real column, then the lists of each case.
    const std::string two_rows =
        "08 02 | 12 01 61 | 1A 03 4D 69 6E | 2A 01 03 | 5A 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 |";
    struct Case {
        std::string bytes;
        const char* text;
    };
    const Case cases[] = {
        {two_rows + "62 01 01", "counts has 1 entries for 2 samples"},
        {two_rows + "62 03 01 01 01", "counts has 3 entries for 2 samples"},
        {two_rows + "62 02 01 01 | 6A 08 00 00 00 00 00 00 00 00", "obj_values has 1 entries for 2 samples"},
        {two_rows + "62 02 01 01 | 72 18 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
         "raw_energies has 3 entries for 2 samples"},
        // Five results a row need ten bits: one byte holds one row.
        {two_rows + "62 02 01 01 | 8A 01 01 FF | 90 01 05", "constraint c0 has 1 entries for 2 samples"},
        {two_rows + "62 02 01 01 | 9A 01 01 FF | A0 01 05", "variable bound a has 1 entries for 2 samples"},
        // Without columns the counts give the rows.
        {"1A 03 4D 69 6E | 62 02 01 01 | 6A 08 00 00 00 00 00 00 00 00", "obj_values has 1 entries for 2 samples"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_text([&] { ser::decode_solution_v1(hex(c.bytes)); }),
                  std::string("decoding failed: SerSolution: ") + c.text)
            << c.bytes;
}

// The layout-0 worked example (101 bytes).
const char* const EXAMPLE_V0 =
    "08 02 | 1A 04 00 00 01 03 | 22 04 01 00 00 01 | 2A 0B 01 FF FF FF FF FF FF FF FF FF 01 |"
    "3A 10 00 00 00 00 00 00 E0 3F 00 00 00 00 00 00 02 40 | 42 02 03 01 |"
    "4A 10 00 00 00 00 00 00 F8 3F 00 00 00 00 00 00 E8 BF | 52 02 01 01 | 68 00 |"
    "7A 01 78 7A 01 79 7A 01 73 7A 01 72 | 82 01 05 0A 03 0A 01 01 82 01 05 0A 03 0A 01 01";

// EXAMPLE_V0 holds two binary columns, x and y, which layout 1's example does not; only decoding
// is checked, because the encoder writes layout 1.
TEST(SerializerSolutionV0, TheWorkedExample) {
    EXPECT_EQ(hex(EXAMPLE_V0).size(), 101u);
    const Solution s = ser::decode_solution_v0(hex(EXAMPLE_V0));
    Solution expected = make_solution({{"x", ColumnKind::Binary, {1, 0}},
                                       {"y", ColumnKind::Binary, {0, 1}},
                                       {"s", ColumnKind::Spin, {1, -1}},
                                       {"r", ColumnKind::Real, {0.5, 2.25}}},
                                      {3, 1}, Sense::Max);
    expected.obj_values = std::vector<double>{1.5, -0.75};
    expected.constraints.insert("c0", Flags{true, true});
    expected.feasible = Flags{true, true};
    // Layout 0 stores no sense field here; the reader infers Max, and the feasibility comes from
    // the one constraint's results.
    EXPECT_TRUE(s == expected);
    // No raw energies and no presence flags: the writer had none.
    EXPECT_FALSE(s.raw_energies.has_value());
    // Version 0 in the envelope chooses this layout.
    Bytes stored = hex("12 67 12 65");
    const Bytes payload = hex(EXAMPLE_V0);
    stored.insert(stored.end(), payload.begin(), payload.end());
    EXPECT_TRUE(ser::load_solution(stored) == expected);
}

// In layout 0 a single missing part voids a whole list: one false presence flag removes every
// objective value, and one result without a vector removes all constraint results.
TEST(SerializerSolutionV0, PresenceFlagsResultsAndTheInferredSense) {
    // One false presence flag drops all objective values; elements without a
    // vector drop all constraint results; no best sample gives Min.
    const Solution s =
        ser::decode_solution_v0(hex("08 01 | 1A 01 03 | 3A 08 00 00 00 00 00 00 00 00 | 7A 01 61 |"
                                    "42 01 01 | 4A 08 00 00 00 00 00 00 F0 3F | 52 01 00 | 82 01 00"));
    EXPECT_FALSE(s.obj_values.has_value());
    EXPECT_TRUE(s.constraints.empty());
    EXPECT_FALSE(s.feasible.has_value());
    EXPECT_EQ(s.sense, Sense::Min);
    // Bound results: one per variable name and sample.
    const Solution b =
        ser::decode_solution_v0(hex("08 01 | 1A 02 03 03 | 3A 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 |"
                                    "42 01 01 | 7A 01 61 7A 01 62 | 8A 01 06 0A 04 0A 02 00 01 |"
                                    "92 01 03 4D 61 78"));
    // Bound results in layout 0 carry no names; they are matched to the variable names in order,
    // one flag per sample.
    EXPECT_EQ(*b.variable_bounds.find("a"), (Flags{false}));
    EXPECT_EQ(*b.variable_bounds.find("b"), (Flags{true}));
    EXPECT_EQ(b.sense, Sense::Max);
    // A varint cut off inside nested constraint results is reported with the path of message
    // fields from the inside out.
    EXPECT_EQ(error_text([] { ser::decode_solution_v0(hex("82 01 05 0A 03 0A 01 80")); }),
              "decoding failed: failed to decode Protobuf message: BoolVec.values: OptBoolVec.vector: "
              "SerSolution.constraints: invalid varint");
}

// Structural refusals of layout 0: an unknown kind, value counts per kind that do not equal
// samples times columns, more check results than samples, and a best sample index out of range.
TEST(SerializerSolutionV0, RecordsOutsideTheFormatAreRefused) {
    struct Case {
        const char* bytes;
        const char* text;
    };
    const Case cases[] = {
        {"08 02 | 1A 01 06 | 7A 01 61", "decoding failed: SerSolution: column kind 6 is unknown"},
        // Three reals for two samples of one column; one real for two samples.
        {"08 02 | 1A 01 03 | 7A 01 61 | 3A 18 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00",
         "decoding failed: SerSolution: the values of one kind are not one per sample and column"},
        {"08 02 | 1A 01 03 | 7A 01 61 | 3A 08 00 00 00 00 00 00 00 00",
         "decoding failed: SerSolution: the values of one kind are not one per sample and column"},
        {"08 01 | 1A 01 03 | 7A 01 61 | 3A 08 00 00 00 00 00 00 00 00 | 82 01 00 | 82 01 00",
         "decoding failed: SerSolution: more check results than samples"},
        {"08 01 | 1A 01 03 | 7A 01 61 | 3A 08 00 00 00 00 00 00 00 00 | 42 01 01 | 4A 08 00 00 00 00 00 00 00 00 |"
         "68 05 | 82 01 05 0A 03 0A 01 01",
         "decoding failed: SerSolution: best_sample_idx is not the index of a sample"},
        {"08 01 | 1A 01 00 | 7A 01 61 | 22 01 02", "sample contains incompatible variable assignments"},
    };
    // As in layout 1, the incompatible-assignment refusal comes without the "decoding failed"
    // prefix.
    for (const Case& c : cases)
        EXPECT_EQ(error_text([&] { ser::decode_solution_v0(hex(c.bytes)); }), c.text) << c.bytes;
}

// The same one-entry-per-sample rule as in layout 1, applied to layout 0's own field keys.
TEST(SerializerSolutionV0, ListsThatDisagreeWithTheRowsAreRefused) {
    const std::string two_rows =
        "08 02 | 1A 01 03 | 7A 01 61 | 3A 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 |";
    struct Case {
        std::string bytes;
        const char* text;
    };
    // The last case has no columns, so the counts list alone sets the number of samples.
    const Case cases[] = {
        {two_rows + "42 01 01", "counts has 1 entries for 2 samples"},
        {two_rows + "42 02 01 01 | 4A 08 00 00 00 00 00 00 00 00", "obj_values has 1 entries for 2 samples"},
        {two_rows + "42 02 01 01 | 5A 08 00 00 00 00 00 00 00 00 | 62 02 01 01",
         "raw_energies has 1 entries for 2 samples"},
        {two_rows + "42 02 01 01 | 82 01 05 0A 03 0A 01 01", "constraint c0 has 1 entries for 2 samples"},
        {"42 02 01 01 | 4A 08 00 00 00 00 00 00 00 00", "obj_values has 1 entries for 2 samples"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_text([&] { ser::decode_solution_v0(hex(c.bytes)); }),
                  std::string("decoding failed: SerSolution: ") + c.text)
            << c.bytes;
}

}  // namespace
}  // namespace vexa
