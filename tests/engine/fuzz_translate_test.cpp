// Seeded random LP and MPS texts, built from fragments of both grammars and
// from mutations of written models, through the round-trip property of the
// fuzz drivers (tests/fuzz/translate_check.hpp): only engine errors, and
// what is read writes and reads back.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/engine/fuzz_scale.hpp"
#include "tests/engine/translate_fixtures.hpp"
#include "tests/fuzz/translate_check.hpp"

namespace vexa {
namespace {

// clang-format off
const std::vector<std::string> LP_FRAGMENTS{
    "\n", "\n", "\n", " ", " ", "  ", "\t", "\r\n", "min", "Maximize", "subject to", "st", "Bounds", "Generals",
    "Binaries", "End", "SOS", "semi", "free", "FREE", "x", "y", "z1", "ab_c", "inf", "NaN", "e", "x10", "\xC3\xA9",
    "0", "1", "2", "-3", "2.5", "1e-5", ".5", "1.2.3", "1e400", "+", "-", "*", "^", "^ 2", "(", ")", "[", "]",
    "] / 2", "/", ":", "c1:", "obj:", "<=", ">=", "=", "==", "<", ">", "\\", "\\ Problem name: p", std::string(1, '\0'),
    "\xFF", "\xE2\x80\xA8",
};
// clang-format on

const std::vector<std::string> MPS_FRAGMENTS{
    "\n",       "\n",       "\n",
    " ",        " ",        "\t",
    "\r\n",     "NAME",     "OBJSENSE",
    "MAX",      "min",      "ROWS",
    "COLUMNS",  "RHS",      "BOUNDS",
    "QUADOBJ",  "QCMATRIX", "ENDATA",
    "RANGES",   "N",        "L",
    "G",        "E",        "obj",
    "c1",       "c2",       "OBJ",
    "x",        "y",        "z",
    "MARKER",   "'MARKER'", "INTORG",
    "'INTEND'", "RHS1",     "BND",
    "LO",       "UP",       "FX",
    "FR",       "MI",       "PL",
    "BV",       "LI",       "UI",
    "0",        "1",        "2",
    "-3",       "2.5",      "1e-5",
    "inf",      "-inf",     "nan",
    "1,5",      "*",        std::string(1, '\0'),
    "\xFF",
};

// Draws `count` fragments uniformly with replacement, so an entry listed three times, like "\n",
// comes up three times as often as a single one. `fragments` must not be empty, or size() - 1
// wraps around.
std::string soup(std::mt19937_64& rng, const std::vector<std::string>& fragments, std::size_t count) {
    std::uniform_int_distribution<std::size_t> pick(0, fragments.size() - 1);
    std::string text;
    for (std::size_t k = 0; k < count; ++k) {
        text += fragments[pick(rng)];
        // A blank follows two times in three; otherwise the next fragment is glued on, so "x" then
        // "1" makes the token "x1".
        if (rng() % 3 != 0) text += ' ';
    }
    return text;
}

// A few byte replacements, insertions, deletions and duplicated lines.
std::string mutate(std::mt19937_64& rng, std::string text, const std::vector<std::string>& fragments) {
    // One to four edits. The loop stops once erasures empty the text, since `rng() % text.size()`
    // needs a non-zero size.
    const int edits = 1 + static_cast<int>(rng() % 4);
    for (int k = 0; k < edits && !text.empty(); ++k) {
        const std::size_t at = rng() % text.size();
        switch (rng() % 4) {
        // Any ASCII byte from 0 to 127 can come in, control bytes included.
        case 0: text[at] = static_cast<char>(rng() % 128); break;
        case 1: text.insert(at, fragments[rng() % fragments.size()]); break;
        // std::string::erase clamps the count at the end of the text, so erasing past it just cuts
        // the tail.
        case 2: text.erase(at, 1 + rng() % 8); break;
        case 3: {
            // `start` is the newline at or before `at`, or 0. The copied span starts with that
            // newline, so inserting it at `start` repeats the line. For "a\nbc\nd" with at = 3,
            // start = 1 and stop = 4, giving "a\nbc\nbc\nd". If `at` is itself a newline, the span
            // is empty and nothing changes.
            const std::size_t start = text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at);
            const std::size_t stop = text.find('\n', at);
            text.insert(start, text.substr(start, (stop == std::string::npos ? text.size() : stop) - start));
            break;
        }
        }
    }
    return text;
}

// Both phases draw from one generator, so the seed alone replays a failing input. `check` returns
// a message for a finding and nothing for a pass. The first failure stops the test and prints its
// input.
template <class Check, class Write>
void run(Check&& check, Write&& write, const std::vector<std::string>& fragments, std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    const int rounds = 1500 * FUZZ_SCALE;
    for (int round = 0; round < rounds; ++round) {
        // Each soup holds 1 to 60 fragments.
        const std::string text = soup(rng, fragments, 1 + rng() % 60);
        const auto failure = check(text);
        ASSERT_FALSE(failure.has_value()) << *failure << "\n--- input:\n" << text;
    }
    std::vector<std::string> valid;
    // `valid` holds the written texts of the round-trip models. It must not be empty, because of
    // the `% valid.size()` below.
    for (const Model& model : round_trip_models()) valid.push_back(write(model));
    for (int round = 0; round < rounds; ++round) {
        const std::string text = mutate(rng, valid[rng() % valid.size()], fragments);
        const auto failure = check(text);
        ASSERT_FALSE(failure.has_value()) << *failure << "\n--- input:\n" << text;
    }
}

TEST(FuzzTranslate, LpTexts) {
    // Each grammar has its own seed, so the two tests draw different inputs.
    run(fuzz::check_lp, [](const Model& m) { return LpTranslator::build_string(m); }, LP_FRAGMENTS, 0x1f2e3d4c);
}

TEST(FuzzTranslate, MpsTexts) {
    run(fuzz::check_mps, [](const Model& m) { return mps::build_mps_text(m); }, MPS_FRAGMENTS, 0x5b6a7988);
}

// A text that reads back as a model the writer refuses is a finding, not an
// exception that stops the check.
TEST(FuzzTranslate, ATextThatReadsBackAsAnotherModelIsAFinding) {
    // For any model not named "cubic", this writer returns a text naming "cubic" with a cubic
    // term. That text reads back as a model the real LP writer refuses.
    const auto write = [](const Model& m) {
        return m.name() == "cubic" ? LpTranslator::build_string(m)
                                   : std::string("\\ Problem name: cubic\nmin\n x * y * z\nend");
    };
    // This input has no name line, so it reads as "unnamed" and gets the cubic text. The refusal
    // must come back as a finding, not an exception.
    const auto failure = fuzz::check_round_trip<LpTranslator>("min\n x\nend", write);
    ASSERT_TRUE(failure.has_value());
    // Only the first line of the finding is compared.
    EXPECT_EQ(failure->substr(0, failure->find('\n')),
              "text read back does not write and read again (translation error: cannot create an LP file from a "
              "model with higher order terms):");
}

// So is one that reads back without a term of the model written.
TEST(FuzzTranslate, ATextThatReadsBackWithoutATermIsAFinding) {
    // There is no ENDATA here, so the same prefix can start both the input and the writer's text.
    const std::string linear = "NAME m\nROWS\n N obj\nCOLUMNS\n x obj 1\n y obj 1\n";
    const auto write = [&](const Model&) { return linear + "ENDATA"; };
    // The input has a quadratic objective term x*y, but the writer drops it, so the model read
    // back lacks that term.
    const auto failure = fuzz::check_round_trip<MpsTranslator>(linear + "QUADOBJ\n x y 2\nENDATA", write);
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->substr(0, failure->find('\n')), "model read back lacks part of the model written:");
}

// One long line of soup: work grows with the text, not faster.
TEST(FuzzTranslate, LongLines) {
    // The fixed seed makes the long texts the same on every run.
    std::mt19937_64 rng(7);
    std::string lp = "min\n" + soup(rng, LP_FRAGMENTS, 200000);
    // Newlines become blanks, so everything after "min\n" stays on one line. Only the absence of a
    // finding is checked.
    for (char& c : lp)
        if (c == '\n') c = ' ';
    EXPECT_FALSE(fuzz::check_lp(lp).has_value());
    // The MPS soup keeps its line breaks and follows a ROWS and a COLUMNS header.
    std::string mps = "ROWS\n N obj\nCOLUMNS\n" + soup(rng, MPS_FRAGMENTS, 200000);
    EXPECT_FALSE(fuzz::check_mps(mps).has_value());
}

}  // namespace
}  // namespace vexa
