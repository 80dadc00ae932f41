// The LP reader against its record: every text of the corpus
// (tests/engine/lp_corpus) reads to the same model, or fails with the same
// error, as when the record was made. The record is written by the
// lp_corpus_record program, never by this test.

#include <gtest/gtest.h>

#include "tests/engine/lp_corpus/corpus_reading.hpp"

namespace vexa {
namespace {

using lp_corpus::Case;
using lp_corpus::reading;
using lp_corpus::unescape;

const std::string CORPUS = std::string(VX_TEST_SOURCE_DIR) + "/lp_corpus/corpus.txt";

TEST(LpCorpus, EveryTextReadsAsRecorded) {
    const lp_corpus::Corpus corpus = lp_corpus::read_corpus(CORPUS);
    ASSERT_GT(corpus.cases.size(), 1000u);
    std::size_t failures = 0;
    for (const Case& c : corpus.cases) {
        ASSERT_FALSE(c.expected.empty()) << "no reading recorded for:\n" << c.line;
        const std::string read = reading(c.text, c.named_no_file);
        if (read == c.expected) continue;
        // A few in full; the count tells the rest.
        if (++failures <= 20) {
            ADD_FAILURE() << "text:\n"
                          << c.line << "\nrecorded:\n"
                          << unescape(c.expected) << "\nread:\n"
                          << unescape(read);
        }
    }
    EXPECT_EQ(failures, 0u) << "of " << corpus.cases.size() << " texts";
}

}  // namespace
}  // namespace vexa
