// Stored bytes mutated from valid ones (flipped, cut, spliced, overwritten
// bytes) and plain random bytes, read by every reader: the bounded version
// of the stored_* fuzz drivers, with the same checks.

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tests/engine/fuzz_scale.hpp"
#include "tests/engine/stored_seeds.hpp"
#include "tests/fuzz/stored_checks.hpp"

namespace vexa {
namespace {

using ser::Bytes;
using testing::seed_model;
using testing::seed_solution;

// Turns text such as "12 67" into the bytes 0x12 and 0x67. Each two characters are read as one
// hexadecimal byte, and a space between pairs is skipped. A pair may span the seam of two joined
// literals: "01" followed by "3A" reads as 0x01, then 0x3A. A lone last character is dropped
// because the loop needs two characters left.
Bytes hex_bytes(std::string_view text) {
    Bytes out;
    for (std::size_t i = 0; i + 1 < text.size();) {
        if (text[i] == ' ') {
            ++i;
            continue;
        }
        out.push_back(static_cast<std::uint8_t>(std::stoi(std::string(text.substr(i, 2)), nullptr, 16)));
        i += 2;
    }
    return out;
}

// Valid stored bytes of every kind, plain and compressed.
std::vector<Bytes> seeds(const Model& m) {
    std::vector<Bytes> out;
    // Both compression settings, so each of the five encodings appears plain and compressed: ten
    // seeds, and eleven with the hand-written one below.
    for (bool compress : {false, true}) {
        out.push_back(ser::encode_versioned(m, compress, std::nullopt));
        out.push_back(ser::encode_versioned(m.environment(), compress, std::nullopt));
        out.push_back(ser::encode_versioned(m.objective(), compress, std::nullopt));
        out.push_back(ser::encode_versioned(m.constraints(), compress, std::nullopt));
        out.push_back(ser::encode_versioned(seed_solution(), compress, std::nullopt));
    }
    // A layout-0 solution: x, y binary, s spin, r real over two samples, with
    // objective values, a best sample and constraint results.
    out.push_back(
        hex_bytes("12 67 12 65 08 02 1A 04 00 00 01 03 22 04 01 00 00 01 2A 0B 01 FF FF FF FF FF FF FF FF FF 01"
                  "3A 10 00 00 00 00 00 00 E0 3F 00 00 00 00 00 00 02 40 42 02 03 01"
                  "4A 10 00 00 00 00 00 00 F8 3F 00 00 00 00 00 00 E8 BF 52 02 01 01 68 00"
                  "7A 01 78 7A 01 79 7A 01 73 7A 01 72 82 01 05 0A 03 0A 01 01 82 01 05 0A 03 0A 01 01"));
    return out;
}

// Edits its own copy one to four times; each edit works on the bytes as the previous edit left
// them.
Bytes mutate(Bytes bytes, std::mt19937_64& random) {
    // pick(n) gives a position below n, or 0 when n is 0, so the modulo never divides by zero.
    // Callers pass size + 1 where the end itself is a valid place to insert.
    auto pick = [&](std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(random() % n); };
    for (auto rounds = 1 + random() % 4; rounds > 0; --rounds) {
        switch (random() % 6) {
        case 0:
            if (!bytes.empty()) bytes[pick(bytes.size())] ^= static_cast<std::uint8_t>(1u << (random() % 8));
            break;
        case 1:
            if (!bytes.empty()) bytes[pick(bytes.size())] = static_cast<std::uint8_t>(random());
            break;
        // Truncates to a length from 0 up to the full size, so both an empty result and an
        // unchanged one can occur.
        case 2: bytes.resize(pick(bytes.size() + 1)); break;
        case 3:
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(pick(bytes.size() + 1)),
                         static_cast<std::uint8_t>(random()));
            break;
        case 4:
            // A varint-looking run: large lengths and counts.
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(pick(bytes.size() + 1)),
                         {0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
            break;
        case 5:
            // Duplicates a run of the bytes elsewhere. The run is first copied into its own buffer
            // because inserting into bytes may reallocate it and invalidate iterators into it. The
            // run ends before the last byte and may be empty.
            if (bytes.size() > 2) {
                const std::size_t from = pick(bytes.size());
                const std::size_t len = pick(bytes.size() - from);
                const Bytes piece(bytes.begin() + static_cast<std::ptrdiff_t>(from),
                                  bytes.begin() + static_cast<std::ptrdiff_t>(from + len));
                bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(pick(bytes.size() + 1)), piece.begin(),
                             piece.end());
            }
            break;
        }
    }
    return bytes;
}

// Feeds the same input to all five readers, whatever kind it was made from. Each check yields a
// problem only when that reader's outcome breaks the driver's rules, and each problem is reported
// with the input printed.
void check_all(const Bytes& input, const ArcEnv& env) {
    for (const fuzz::Problem& problem :
         {fuzz::check_environment(input), fuzz::check_expression(input, env), fuzz::check_collection(input, env),
          fuzz::check_model(input), fuzz::check_solution(input)})
        if (problem) ADD_FAILURE() << *problem << " for " << ::testing::PrintToString(input);
}

// Every valid seed is checked first. Then each round checks one mutated seed and one noise buffer.
// Failures are non-fatal, so the loop runs to the end and reports all of them.
TEST(FuzzStored, MutatedAndRandomBytesEndInAnObjectOrAnError) {
    const Model m = seed_model();
    const std::vector<Bytes> valid = seeds(m);
    for (const Bytes& seed : valid) check_all(seed, m.environment());
    std::mt19937_64 random(20261214);
    for (int i = 0; i < 1000 * FUZZ_SCALE; ++i) {
        check_all(mutate(valid[random() % valid.size()], random), m.environment());
        // Noise of 0 to 47 bytes, so the empty input is read too.
        Bytes noise(random() % 48);
        for (auto& b : noise) b = static_cast<std::uint8_t>(random());
        check_all(noise, m.environment());
    }
}

}  // namespace
}  // namespace vexa
