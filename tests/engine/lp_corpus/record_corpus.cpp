// Writes the LP reader's readings of the day into its corpus:
//
//     lp_corpus_record tests/engine/lp_corpus/corpus.txt
//
// reads the texts of the file (as make_corpus.py writes them, with or
// without readings) and writes the file again with each text followed by
// what the reader makes of it. Run by hand, after checking that every
// changed reading is one the change meant.

#include <cstdio>
#include <exception>
#include <fstream>

#include "tests/engine/lp_corpus/corpus_reading.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FILE\n", argv[0]);
        return 2;
    }
    try {
        const vexa::lp_corpus::Corpus corpus = vexa::lp_corpus::read_corpus(argv[1]);
        std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
        for (const std::string& line : corpus.header) out << line << '\n';
        for (const vexa::lp_corpus::Case& c : corpus.cases)
            out << c.line << '\n' << vexa::lp_corpus::reading(c.text, c.named_no_file) << '\n';
        if (!out.good()) throw std::runtime_error(std::string("cannot write ") + argv[1]);
        std::printf("recorded %zu readings into %s\n", corpus.cases.size(), argv[1]);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    return 0;
}
