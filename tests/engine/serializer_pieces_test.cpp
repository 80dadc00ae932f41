// Records read from a stream a piece at a time, as compressed payloads are
// read while they decompress: they decide exactly as when read whole from
// memory, and a stream that stops reading as a record is refused in the piece
// where it goes wrong, whatever follows.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include <zstd.h>

#include "engine/serializer/encodables.hpp"
#include "engine/serializer/environment_record.hpp"
#include "engine/serializer/expression_record.hpp"
#include "engine/serializer/model_record.hpp"
#include "engine/serializer/solution_record.hpp"
#include "tests/engine/serializer_support.hpp"
#include "tests/engine/stored_seeds.hpp"

namespace vexa {
namespace {

using ser::Bytes;
using ser::ByteView;
using testing::hex;
using testing::to_hex;

// Hands out `head`, then `runs` pieces of `byte` repeated (none when `runs`
// is 0), `size` bytes at a time. Each piece overwrites the last in one
// buffer, as a decompressor's do, so that a reader still holding an old piece
// reads bytes it was never given.
class Pieces final : public ser::WireSource {
public:
    Pieces(ByteView head, std::size_t size, std::size_t runs = 0, std::uint8_t byte = 0)
        : head_(head), size_(size), runs_(runs), byte_(byte), buffer_(size) {}

    ByteView next() override {
        std::fill(buffer_.begin(), buffer_.end(), 0xEE);
        std::size_t n = 0;
        if (at_ < head_.size()) {
            n = std::min(size_, head_.size() - at_);
            std::copy_n(head_.begin() + static_cast<std::ptrdiff_t>(at_), n, buffer_.begin());
            at_ += n;
        } else if (runs_ > 0) {
            --runs_;
            n = size_;
            std::fill_n(buffer_.begin(), n, byte_);
        }
        taken_ += n != 0 ? 1 : 0;
        return ByteView(buffer_.data(), n);
    }

    std::size_t taken() const noexcept { return taken_; }

private:
    ByteView head_;
    std::size_t size_;
    std::size_t runs_;
    std::uint8_t byte_;
    Bytes buffer_;
    std::size_t at_ = 0;
    std::size_t taken_ = 0;
};

// What a reader makes of a record: the object written again, or its error.
using Read = std::function<Bytes(ser::WireReader&)>;

std::string outcome(const Read& read, ser::WireReader& reader) {
    try {
        return to_hex(read(reader));
    } catch (const VexaModelError& error) {
        return error.display();
    } catch (const InternalFault& fault) {
        return "fault: " + fault.message();
    }
}

std::vector<std::pair<std::string, Read>> readers(const ArcEnv& env) {
    using ser::ExpressionLayout;
    using ser::Version;
    return {
        {"model", [](ser::WireReader& r) { return ser::encode_model(ser::decode_model(r, ExpressionLayout::V0)); }},
        {"model v2", [](ser::WireReader& r) { return ser::encode_model(ser::decode_model(r, ExpressionLayout::V2)); }},
        {"collection",
         [env](ser::WireReader& r) {
             return ser::encode_collection(ser::decode_collection(r, env, ExpressionLayout::V0));
         }},
        {"environment 0",
         [](ser::WireReader& r) { return ser::encode_environment(ser::decode_environment(r, Version::V0)); }},
        {"environment 1",
         [](ser::WireReader& r) { return ser::encode_environment(ser::decode_environment(r, Version::V1)); }},
        {"expression 0",
         [env](ser::WireReader& r) {
             return ser::encode_expression(ser::decode_expression(r, env, ExpressionLayout::V0));
         }},
        {"expression 1",
         [env](ser::WireReader& r) {
             return ser::encode_expression(ser::decode_expression(r, env, ExpressionLayout::V1));
         }},
        {"solution 1", [](ser::WireReader& r) { return ser::encode_solution(ser::decode_solution_v1(r)); }},
        {"solution 0", [](ser::WireReader& r) { return ser::encode_solution(ser::decode_solution_v0(r)); }},
    };
}

// Genuine records of every kind, and byte strings that go wrong in the ways
// a reader refuses: keys, varints, groups, lengths that the bytes do not back.
std::vector<Bytes> corpus(const Model& m) {
    std::vector<Bytes> out = {
        ser::encode_model(m),
        ser::encode_environment(*m.environment().read()),
        ser::SerEnvironment::make(*m.environment().read(), ser::Version::V1).encode_to_bytes(),
        ser::encode_expression(m.objective()),
        ser::SerExpression::v1(m.objective()).encode_to_bytes(),
        ser::encode_collection(m.constraints()),
        ser::encode_solution(testing::seed_solution()),
        // A layout-0 solution: x, y binary, s spin, r real over two samples,
        // with objective values, a best sample, check results and a timing.
        hex("08 02 1A 04 00 00 01 03 22 04 01 00 00 01 2A 0B 01 FF FF FF FF FF FF FF FF FF 01"
            "3A 10 00 00 00 00 00 00 E0 3F 00 00 00 00 00 00 02 40 42 02 03 01"
            "4A 10 00 00 00 00 00 00 F8 3F 00 00 00 00 00 00 E8 BF 52 02 01 01 68 00"
            "72 09 09 00 00 00 00 00 00 F8 3F"
            "7A 01 78 7A 01 79 7A 01 73 7A 01 72 82 01 05 0A 03 0A 01 01 82 01 05 0A 03 0A 01 01"),
    };
    for (const char* bytes : {
             "00",
             "08 01 00",
             "0E",
             "FF FF FF FF 7F",
             "80 80 80 80 80 80 80 80 80 80",
             "08 FF FF FF FF FF FF FF FF FF 02",
             "7C",
             "7B 84 01",
             "7B 78 01 7C 00",
             "12 FF FF FF FF FF FF FF FF 7F",
             "12 05 00 00 00 00 00 00",
             "19 00 00 00 00 00 00 F0 3F 1D 00 00 00 00",
             "7A 80 80 80 80 01",
             // Lengths far past the stream: an unknown field, a string, a
             // packed list and a nested record, each with a little inside.
             "7A FF FF FF FF 0F 01",
             "22 FF FF FF FF 0F 61",
             "12 FF FF FF FF 0F 01 01",
             "0A FF FF FF FF 0F 08 01",
             "0A 05 08 | 2A 03 4D 69 6E",  // a nested record that runs past its own end
             // Layout-0 solutions whose nested messages hold a length past
             // their own end: a vector's, inside the stream and past it, a
             // list's, and an undeclared field's.
             "82 01 02 0A 05 0A 03 01 01 01",
             "82 01 02 0A 7F 0A 03 01 01 01",
             "82 01 08 0A 02 0A 03 01 01 01 00",
             "82 01 02 12 05 00 00 00 00 00",
         })
        out.push_back(hex(bytes));
    for (int depth : {100, 101}) {
        Bytes groups(static_cast<std::size_t>(depth), 0x7B);
        groups.insert(groups.end(), static_cast<std::size_t>(depth), 0x7C);
        out.push_back(groups);
    }
    return out;
}

// Each record, every shorter piece of it, and each byte of it replaced.
std::vector<Bytes> variants(const Bytes& record) {
    std::vector<Bytes> out = {record};
    for (std::size_t n = 0; n < record.size(); ++n)
        out.emplace_back(record.begin(), record.begin() + static_cast<std::ptrdiff_t>(n));
    for (std::size_t i = 0; i < record.size(); ++i) {
        for (int byte : {0x00, 0xFF, record[i] ^ 0x01}) {
            Bytes changed = record;
            changed[i] = static_cast<std::uint8_t>(byte);
            out.push_back(std::move(changed));
        }
    }
    return out;
}

TEST(SerializerPieces, RecordsReadInPiecesDecideAsRecordsReadWhole) {
    const Model m = testing::seed_model();
    const auto all = readers(m.environment());
    for (const Bytes& record : corpus(m)) {
        for (const Bytes& input : variants(record)) {
            for (const auto& [name, read] : all) {
                ser::WireReader whole(input);
                const std::string expected = outcome(read, whole);
                for (std::size_t size : {1u, 5u}) {
                    Pieces source(input, size);
                    ser::WireReader pieces(source);
                    ASSERT_EQ(outcome(read, pieces), expected)
                        << name << " in pieces of " << size << " of " << to_hex(input);
                }
            }
        }
    }
}

TEST(SerializerPieces, ALargeRecordReadInPiecesOfAnySizeIsTheRecordReadWhole) {
    // Lists, names and nested records far longer than a piece, which every
    // piece size cuts at other places.
    Model m(std::string("large"), Sense::Min);
    Expression objective(m.environment(), 0.5);
    std::vector<OneVarTerm> linear;
    for (VarId i = 0; i < 20000; ++i) {
        m.add_var("variable_" + std::to_string(i), i % 3 == 0 ? Vtype::Binary : Vtype::Spin);
        linear.push_back({i, 1.0 + static_cast<double>(i % 11)});
    }
    objective.linear_mut().add_items(std::move(linear));
    m.set_objective(std::move(objective));
    const Bytes record = ser::encode_model(m);
    ASSERT_GT(record.size(), 300000u);
    for (std::size_t size : {4093u, 65536u, 262147u}) {
        Pieces source(record, size);
        ser::WireReader reader(source);
        EXPECT_EQ(ser::encode_model(ser::decode_model(reader, ser::ExpressionLayout::V0)), record) << size;
    }
}

// A list or bytes field whose end lies past the piece at hand is held as its
// bytes until the end arrives: one that never does leaves nothing decoded.
TEST(SerializerPieces, AFieldIsDecodedOnceItsEndArrives) {
    // Lists of varints and of doubles, and bytes, each declared longer than
    // the 256 KiB of zeros that follow, then each declaring what follows.
    for (std::uint64_t declared : {std::uint64_t{1} << 40, std::uint64_t{64} * 4096}) {
        for (std::uint32_t tag : {1u, 2u, 3u}) {
            Bytes head = {static_cast<std::uint8_t>(tag << 3 | 2)};
            for (std::uint64_t n = declared; n != 0; n >>= 7)
                head.push_back(static_cast<std::uint8_t>((n >= 0x80 ? 0x80 : 0) | (n & 0x7F)));
            Pieces source(head, 4096, 64);
            ser::WireReader reader(source);
            std::vector<std::uint64_t> varints;
            std::vector<double> doubles;
            Bytes bytes;
            const std::string text = testing::error_text([&] {
                ser::decode_record([&] {
                    reader.read("M", [&](ser::Field& f) {
                        if (f.tag == 1) f.append("varints", varints);
                        if (f.tag == 2) f.append("doubles", doubles);
                        if (f.tag == 3) f.bytes("bytes", bytes);
                    });
                });
            });
            if (declared == std::uint64_t{1} << 40) {
                const char* names[] = {"varints", "doubles", "bytes"};
                EXPECT_EQ(text, std::string("decoding failed: failed to decode Protobuf message: M.") + names[tag - 1] +
                                    ": buffer underflow");
                EXPECT_EQ(varints.capacity() + doubles.capacity() + bytes.capacity(), 0u) << tag;
            } else {
                // A varint each byte, a double each eight bytes, or the bytes.
                EXPECT_EQ(text, "no error");
                EXPECT_EQ(varints.size() + 8 * doubles.size() + bytes.size(), declared) << tag;
            }
        }
    }
}

// A length read inside a nested message that reaches past the message's end
// is refused as it is read, before anything inside its field is: with the
// text the message's failure has when that field is read to its end, or the
// field's "buffer underflow" when the input ends first.
TEST(SerializerPieces, ALengthPastItsMessagesEndIsRefusedWhenItIsRead) {
    const std::string prefix = "decoding failed: failed to decode Protobuf message: ";
    const std::pair<const char*, const char*> solutions[] = {
        // constraints holds the key and length of a vector of five bytes,
        // which follow it.
        {"82 01 02 0A 05 0A 03 01 01 01", "SerSolution.constraints: delimited length exceeded"},
        {"82 01 02 0A 7F 0A 03 01 01 01", "OptBoolVec.vector: SerSolution.constraints: buffer underflow"},
        {"82 01 08 0A 02 0A 03 01 01 01 00", "OptBoolVec.vector: SerSolution.constraints: delimited length exceeded"},
        {"82 01 02 12 05 00 00 00 00 00", "SerSolution.constraints: delimited length exceeded"},
        {"82 01 02 12 7F 00 00 00 00 00", "SerSolution.constraints: buffer underflow"},
    };
    for (const auto& [bytes, text] : solutions) {
        const Bytes input = hex(bytes);
        ser::WireReader whole(input);
        EXPECT_EQ(testing::error_text([&] { ser::decode_solution_v0(whole); }), prefix + text) << bytes;
        Pieces source(input, 1);
        ser::WireReader pieces(source);
        EXPECT_EQ(testing::error_text([&] { ser::decode_solution_v0(pieces); }), prefix + text) << bytes;
    }

    // The fields of the message inside reach no callback.
    const Bytes input = hex("0A 02 0A 04 08 01 08 01");
    for (std::size_t size : {0u, 1u, 3u}) {
        Pieces source(input, std::max<std::size_t>(size, 1));
        ser::WireReader pieces(source);
        ser::WireReader whole(input);
        ser::WireReader& reader = size == 0 ? whole : pieces;
        std::vector<std::uint32_t> read;
        const std::string text = testing::error_text([&] {
            ser::decode_record([&] {
                reader.read("Outer", [&](ser::Field& f) {
                    f.message("middle", "Middle", [&](ser::Field& g) {
                        g.message("inner", "Inner", [&](ser::Field& h) {
                            read.push_back(h.tag);
                            h.skip();
                        });
                    });
                });
            });
        });
        EXPECT_EQ(text, prefix + "Outer.middle: delimited length exceeded") << size;
        EXPECT_EQ(read, std::vector<std::uint32_t>()) << size;
    }
}

TEST(SerializerPieces, AStreamIsRefusedInThePieceWhereItStopsReadingAsARecord) {
    constexpr std::size_t PIECE = 4096;
    // Zeros for 4 GiB: a stream that no reader could take whole.
    constexpr std::size_t RUNS = std::size_t{1} << 20;
    const Model m = testing::seed_model();
    const Bytes record = ser::encode_model(m);
    ASSERT_EQ(record[0], 0x0A);  // the objective, a field of record[1] bytes
    const std::string zero_key = "decoding failed: failed to decode Protobuf message: invalid tag value: 0";
    struct Case {
        Bytes head;
        std::size_t pieces;  // at most, those of the head's fields and the piece of the first zero
    };
    const Case cases[] = {
        {Bytes(), 1},
        {record, record.size() / PIECE + 2},
        // Cut inside the objective: its zeros are the objective's until its
        // declared end.
        {Bytes(record.begin(), record.begin() + 3), 2},
    };
    for (const auto& [name, read] : readers(m.environment())) {
        for (const Case& c : cases) {
            // Other readers refuse the model's fields sooner, or otherwise.
            if (!c.head.empty() && name.substr(0, 5) != "model") continue;
            Pieces source(c.head, PIECE, RUNS);
            ser::WireReader reader(source);
            EXPECT_EQ(outcome(read, reader), zero_key) << name << " after " << c.head.size();
            EXPECT_LE(source.taken(), c.pieces) << name << " after " << c.head.size();
        }
    }
}

TEST(SerializerPieces, CompressedPayloadsAreReadAsTheyDecompress) {
    // A model record, then 64 MiB of zeros, in one frame of run-length
    // blocks: refused before most of it is decompressed.
    const Model m = testing::seed_model();
    const Bytes record = ser::encode_model(m);
    Bytes payload = record;
    payload.resize(record.size() + (std::size_t{64} << 20), 0);
    Bytes frame(ZSTD_compressBound(payload.size()));
    frame.resize(ZSTD_compress(frame.data(), frame.size(), payload.data(), payload.size(), 1));
    ser::Decompressor decompressor(frame);
    struct Counted final : ser::WireSource {
        ser::WireSource& inner;
        std::size_t taken = 0;
        explicit Counted(ser::WireSource& source) : inner(source) {}
        ByteView next() override {
            ++taken;
            return inner.next();
        }
    } source(decompressor);
    ser::WireReader reader(source);
    EXPECT_EQ(testing::error_text([&] { ser::decode_model(reader, ser::ExpressionLayout::V0); }),
              "decoding failed: failed to decode Protobuf message: invalid tag value: 0");
    EXPECT_LE(source.taken, 2u);
}

}  // namespace
}  // namespace vexa
