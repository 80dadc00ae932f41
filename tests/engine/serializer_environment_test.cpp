/*
 * Checks how an Environment converts to and from SerEnvironment records in two layouts, and
 * through versioned stored bytes. A fixed example environment is encoded and compared byte for
 * byte, then decoded and checked for entries, partners, bounds and next id. Layout 0 derives the
 * next id from the largest variable id and links an inverted binary to its partner by name. Layout
 * 1 stores the next id plus an inverted flag per binary, and keeps only linked partners. Records
 * whose lists do not line up, that repeat an id or name, or that leave no next id are refused with
 * a message naming the cause.
 */
#include <gtest/gtest.h>

#include "engine/serializer/encodables.hpp"
#include "engine/serializer/environment_record.hpp"
#include "tests/engine/serializer_support.hpp"

namespace vexa {
namespace {

using ser::Bytes;
using ser::Version;
using testing::error_text;
using testing::hex;
using testing::to_hex;

// x binary (0), ~x its partner (1), t binary (2, removed), n integer 0..5 (3),
// y real from -1.5 up (4); `drop` names the variable removed.
Environment example(VarId drop = 2) {
    Environment env;
    env.insert("x", Vtype::Binary);
    env.insert_inverted(0);
    env.insert("t", Vtype::Binary);
    env.insert("n", Vtype::Integer, LazyBounds{Bound::bounded(0), Bound::bounded(5)});
    env.insert("y", Vtype::Real, LazyBounds{Bound::bounded(-1.5), std::nullopt});
    // With t (2) removed the largest id is still 4, so both layouts rebuild next id 5. Removing y
    // instead makes the layouts differ, as a later case shows.
    env.remove(drop);
    return env;
}

// The two layouts share their leading fields and differ only in the trailing ones, which is why
// they take 80 and 75 bytes.
const char* const EXAMPLE_V0 =
    "10 04 1a 01 00 2a 01 03 32 01 04 3a 01 78 4a 01 6e 52 01 79 5a 01 01 62 01 01 6a 08 00 00 00 00 00 00 00 00 "
    "72 08 00 00 00 00 00 00 14 40 7a 01 01 82 01 01 00 8a 01 08 00 00 00 00 00 00 f8 bf 98 01 05 a2 01 01 02 aa 01 "
    "01 01 b2 01 02 7e 78";
const char* const EXAMPLE_V1 =
    "10 04 1a 01 00 2a 01 03 32 01 04 3a 01 78 4a 01 6e 52 01 79 5a 01 01 62 01 01 6a 08 00 00 00 00 00 00 00 00 "
    "72 08 00 00 00 00 00 00 14 40 7a 01 01 82 01 01 00 8a 01 08 00 00 00 00 00 00 f8 bf a0 01 05 aa 01 01 01 ba 01 "
    "01 01";

// Whatever the layout, example() must decode to: four entries in id order 0, 1, 3, 4; x and ~x
// linked both ways, with ~x bounded to [0, 1]; n in [0, 5]; y from -1.5 with no upper bound; id 2
// absent; and the expected next id.
void expect_example_contents(const Environment& env, VarId next_idx) {
    ASSERT_EQ(env.size(), 4u);
    const VarId ids[] = {0, 1, 3, 4};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(env.entries()[i].id, ids[i]);
    EXPECT_EQ(env.get(0).name.str(), "x");
    EXPECT_EQ(env.get(0).partner, std::optional<VarId>(1));
    EXPECT_EQ(env.get(1).name.str(), "~x");
    EXPECT_EQ(env.get(1).vtype, Vtype::InvertedBinary);
    EXPECT_EQ(env.get(1).partner, std::optional<VarId>(0));
    EXPECT_EQ(env.get(1).bounds, (Bounds{Bound::bounded(0), Bound::bounded(1)}));
    EXPECT_EQ(env.get(3).bounds, (Bounds{Bound::bounded(0), Bound::bounded(5)}));
    EXPECT_EQ(env.get(4).bounds, (Bounds{Bound::bounded(-1.5), Bound::unbounded()}));
    EXPECT_FALSE(env.contains(2));
    EXPECT_EQ(env.next_idx(), next_idx);
}

TEST(SerializerEnvironment, TheWorkedExampleInBothLayouts) {
    const Environment env = example();
    const struct {
        Version layout;
        const char* bytes;
        std::size_t size;
    } cases[] = {{Version::V0, EXAMPLE_V0, 80}, {Version::V1, EXAMPLE_V1, 75}};
    for (const auto& c : cases) {
        const Bytes bytes = ser::SerEnvironment::make(env, c.layout).encode_to_bytes();
        EXPECT_EQ(bytes.size(), c.size);
        EXPECT_EQ(to_hex(bytes), to_hex(hex(c.bytes)));
        const Environment back = ser::decode_environment(hex(c.bytes), c.layout);
        expect_example_contents(back, 5);
        // Each decode yields a new environment, so its id differs from the source's even when the
        // contents match.
        EXPECT_NE(back.id(), env.id());
    }
}

TEST(SerializerEnvironment, TheNextIdFollowsTheLargestIdOnlyInLayoutZero) {
    const Environment env = example(4);  // y removed instead of t
    const ser::SerEnvironment v0 = ser::SerEnvironment::make(env, Version::V0);
    EXPECT_EQ(v0.variables_len, 4u);
    EXPECT_TRUE(v0.ghosts.empty());
    // Layout 0 writes variables_len 4 and no ghosts here, so the decoder can only take one past
    // the largest id, 3, giving 4. Layout 1 stores 5 outright.
    EXPECT_EQ(ser::decode_environment(v0.encode_to_bytes(), Version::V0).next_idx(), 4u);
    EXPECT_EQ(
        ser::decode_environment(ser::SerEnvironment::make(env, Version::V1).encode_to_bytes(), Version::V1).next_idx(),
        5u);
}

TEST(SerializerEnvironment, EmptyEnvironments) {
    const Environment empty;
    // An empty environment still writes a short record in each layout. Decoding either record, or
    // no bytes at all, gives an empty environment with next id 0.
    EXPECT_EQ(to_hex(ser::encode_environment(empty)), "98 01 01");
    EXPECT_EQ(to_hex(ser::SerEnvironment::make(empty, Version::V1).encode_to_bytes()), "a0 01 00");
    for (const char* bytes : {"98 01 01", ""}) {
        const Environment back = ser::decode_environment(hex(bytes), Version::V0);
        EXPECT_TRUE(back.empty());
        EXPECT_EQ(back.next_idx(), 0u);
    }
    EXPECT_EQ(ser::decode_environment(hex("a0 01 00"), Version::V1).next_idx(), 0u);
    EXPECT_EQ(ser::decode_environment(hex(""), Version::V1).next_idx(), 0u);
    // Two reads give two environments.
    EXPECT_NE(ser::decode_environment({}, Version::V0).id(), ser::decode_environment({}, Version::V0).id());
}

TEST(SerializerEnvironment, BoundsAndLinksAsTheLayoutsRebuildThem) {
    // a binary (0), free integer unbounded both ways (1), ~a not linked to a
    // and with bounds of its own (2), ~zz nobody's partner (3), s spin (4).
    std::vector<Environment::Entry> entries;
    entries.push_back({0, Variable::make("a", Vtype::Binary, std::nullopt)});
    entries.push_back({1, Variable::make("free", Vtype::Integer, LazyBounds{Bound::unbounded(), Bound::unbounded()})});
    entries.push_back(
        {2, Variable::make("~a", Vtype::InvertedBinary, LazyBounds{Bound::bounded(0.5), Bound::bounded(0.75)})});
    entries.push_back({3, Variable::make("~zz", Vtype::InvertedBinary, std::nullopt)});
    entries.push_back({4, Variable::make("s", Vtype::Spin, std::nullopt)});
    // from_records sets up ~a with bounds of its own and no link, ~zz with no partner, and next id
    // 5.
    const Environment env = Environment::from_records(std::move(entries), 5);
    const Environment v0 = ser::decode_environment(ser::encode_environment(env), Version::V0);
    EXPECT_EQ(v0.get(1).bounds, (Bounds{Bound::unbounded(), Bound::unbounded()}));
    // Layout 0 keeps the free integer unbounded but resets ~a to [0, 1]. It links a to ~a through
    // the name, leaves ~zz unlinked and gives the spin [-1, 1].
    EXPECT_EQ(v0.get(2).bounds, (Bounds{Bound::bounded(0), Bound::bounded(1)}));
    EXPECT_EQ(v0.get(0).partner, std::optional<VarId>(2));  // linked by name
    EXPECT_EQ(v0.get(3).partner, std::nullopt);
    EXPECT_EQ(v0.get(4).bounds, (Bounds{Bound::bounded(-1), Bound::bounded(1)}));
    // Layout 1 stores only linked partners.
    const Environment v1 =
        ser::decode_environment(ser::SerEnvironment::make(env, Version::V1).encode_to_bytes(), Version::V1);
    // Neither unlinked inverted binary survives layout 1, but next id 5 does, because that layout
    // stores it.
    EXPECT_FALSE(v1.contains(2));
    EXPECT_FALSE(v1.contains(3));
    EXPECT_EQ(v1.next_idx(), 5u);
}

TEST(SerializerEnvironment, LayoutOneRecreatesARemovedPartner) {
    Environment env;
    env.insert("b", Vtype::Binary);
    env.insert_inverted(0);
    // Removing ~b leaves b with a removed partner. Decoding under layout 1 brings the partner back
    // as ~b with id 1, linked to b.
    env.remove(1);
    const Environment back =
        ser::decode_environment(ser::SerEnvironment::make(env, Version::V1).encode_to_bytes(), Version::V1);
    EXPECT_EQ(back.get(1).name.str(), "~b");
    EXPECT_EQ(back.get(1).partner, std::optional<VarId>(0));
}

TEST(SerializerEnvironment, RecordsThatDoNotLineUpAreRefused) {
    const std::string decoding = "decoding failed: SerEnvironment: ";
    struct Case {
        Version layout;
        const char* bytes;
        std::string text;
    };
    // Each case breaks one rule: fewer names, flags or bound values than ids; a repeated id or
    // name; an id at the uint32 maximum, which leaves no next id; a stored next id not above the
    // largest id; too few inverted flags or ids; a lower bound the integer check rejects; a name
    // that is not UTF-8; or a wire type unfit for next_idx.
    const Case cases[] = {
        {Version::V0, "1a 02 00 01 3a 01 78", decoding + "the binary names are fewer than their ids"},
        {Version::V0, "2a 01 00 4a 01 6e",
         decoding + "the bound flags of the integer variables are fewer than their ids"},
        {Version::V0, "2a 01 00 4a 01 6e 5a 01 01 62 01 00",
         decoding + "the integer bounds hold fewer values than their flags"},
        {Version::V0, "1a 02 00 00 3a 01 61 3a 01 62", "decoding failed: variable id 0 occurs twice"},
        {Version::V0, "1a 02 00 01 3a 01 61 3a 01 61", "decoding failed: variable name a occurs twice"},
        {Version::V0, "1a 05 ff ff ff ff 0f 3a 01 61", decoding + "variable id 4294967295 leaves no next id"},
        {Version::V1, "1a 01 03 3a 01 61 a0 01 03", decoding + "next_idx is not above the largest variable id"},
        {Version::V1, "1a 02 00 01 3a 01 61 3a 01 62 ba 01 01 01",
         decoding + "binary_is_inverted is shorter than the binary ids"},
        {Version::V1, "1a 01 00 3a 01 61 ba 01 01 01",
         decoding + "inverted_binary holds fewer ids than the flags of binary_is_inverted"},
        {Version::V1, "1a 01 00 3a 01 61 ba 01 01 01 aa 01 01 00", "decoding failed: variable id 0 occurs twice"},
        {Version::V0, "2a 01 00 4a 01 6e 5a 01 01 62 01 00 6a 08 00 00 00 00 00 00 e0 3f",
         "invalid bounds: Invalid lower bound for integer variable."},
        {Version::V0, "3a 01 ff",
         "decoding failed: failed to decode Protobuf message: SerEnvironment.binary_names: "
         "invalid string value: data is not UTF-8 encoded"},
        {Version::V1, "a2 01 00",
         "decoding failed: failed to decode Protobuf message: SerEnvironment.next_idx: invalid wire type: "
         "LengthDelimited (expected Varint)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(error_text([&] { ser::decode_environment(hex(c.bytes), c.layout); }), c.text) << c.bytes;
    // Surplus names, flags and values are ignored; a huge variables_len is only a hint.
    const Environment e = ser::decode_environment(hex("1a 01 07 3a 01 61 3a 01 62 98 01 ff ff ff ff 0f"), Version::V0);
    EXPECT_EQ(e.size(), 1u);
    EXPECT_EQ(e.next_idx(), 8u);
}

TEST(SerializerEnvironment, StoredEnvironmentsRoundTripAndChooseTheirLayoutByVersion) {
    const ArcEnv env(example());
    // Both stored forms, plain and compressed, must load back to the example with next id 5.
    for (bool compress : {false, true}) {
        const Environment back = ser::load_environment(ser::encode_versioned(env, compress, std::nullopt));
        expect_example_contents(back, 5);
    }
    // A version-1 envelope built by hand: 0x4B = 75 is the layout-1 record length, and 0x4D = 77
    // adds the two bytes of the inner field header. Version 1 makes load_environment read layout
    // 1.
    Bytes v1 = hex("08 01 12 4D 12 4B");
    const Bytes payload = hex(EXAMPLE_V1);
    v1.insert(v1.end(), payload.begin(), payload.end());
    expect_example_contents(ser::load_environment(v1), 5);
    // Layout-0 bytes with ghosts fail under layout 1 (tag 20 is next_idx there).
    Bytes wrong = hex("08 01 12 52 12 50");
    const Bytes v0 = hex(EXAMPLE_V0);
    wrong.insert(wrong.end(), v0.begin(), v0.end());
    EXPECT_EQ(error_text([&] { ser::load_environment(wrong); }),
              "decoding failed: failed to decode Protobuf message: SerEnvironment.next_idx: invalid wire type: "
              "LengthDelimited (expected Varint)");
}

}  // namespace
}  // namespace vexa
