// The LP reader against its record: every text of the corpus
// (tests/engine/lp_corpus) reads to the same model, or fails with the same
// error, as when the record was made. With VX_LP_CORPUS_RECORD set, the test
// writes the readings of the day into the corpus instead (see
// make_corpus.py).

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error/error.hpp"
#include "engine/translate/lp_translate.hpp"
#include "engine/types/number_text.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

const std::string CORPUS = std::string(VX_TEST_SOURCE_DIR) + "/lp_corpus/corpus.txt";

// The escapes of make_corpus.py: \\, \n, \r, \t and \xHH.
std::string unescape(std::string_view line) {
    std::string out;
    for (std::size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            out += line[i];
            continue;
        }
        const char e = line[++i];
        if (e == 'n') {
            out += '\n';
        } else if (e == 'r') {
            out += '\r';
        } else if (e == 't') {
            out += '\t';
        } else if (e == 'x' && i + 2 < line.size()) {
            out += static_cast<char>(std::stoi(std::string(line.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += e;
        }
    }
    return out;
}

// Line breaks and backslashes escaped, so that an error text stays one line.
std::string escape(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
            out += hex;
        } else {
            out += c;
        }
    }
    return out;
}

// A debug text without its environment id, which differs from run to run.
std::string without_env_id(std::string text) {
    static constexpr std::string_view KEY = "envidx: ";
    for (std::size_t at = text.find(KEY); at != std::string::npos; at = text.find(KEY, at)) {
        std::size_t end = at + KEY.size();
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        text.erase(at + KEY.size(), end - at - KEY.size());
        at += KEY.size();
    }
    return text;
}

std::string side(const Bound& bound) { return bound.is_bounded() ? number_text(bound.value()) : "U"; }

// Everything the reader sets, numbers exact: the name and sense, every
// variable record in the environment's order, the objective and each
// constraint under its key, with all their stores as the debug texts show
// them.
std::string dump(const Model& model) {
    std::string out = "name " + model.name() + "\nsense " + (model.sense() == Sense::Max ? "max" : "min") + "\n";
    {
        const auto env = model.environment().read();
        out += "next " + std::to_string(env->next_idx()) + "\n";
        for (const Environment::Entry& entry : env->entries()) {
            const Variable& v = entry.variable;
            out += "var " + std::to_string(entry.id) + " " + v.name.str() + " " + std::string(to_string(v.vtype)) +
                   " " + side(v.bounds.lower) + " " + side(v.bounds.upper) +
                   (v.partner ? " ~" + std::to_string(*v.partner) : "") + "\n";
        }
    }
    out += "objective " + without_env_id(model.objective().debug()) + "\n";
    for (const auto& entry : model.constraints().entries())
        out += "constraint " + entry.key + " " + without_env_id(entry.constraint.debug()) + "\n";
    return out;
}

// FNV-1a, 64 bits, in hexadecimal.
std::string digest(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325u;
    for (const char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3u;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

// "M {digest}" for a model, "E {kind} {display}" for an error, "F
// {message}" for an internal fault.
std::string reading(const std::string& text, bool named_no_file, std::string* model_dump = nullptr) {
    try {
        const std::string read = dump(LpTranslator::translate(text, named_no_file));
        if (model_dump != nullptr) *model_dump = read;
        return "M " + digest(read);
    } catch (const VexaModelError& error) {
        return "E " + std::string(kind_name(error.kind())) + " " + escape(error.display());
    } catch (const InternalFault& fault) {
        return "F " + escape(fault.message());
    }
}

struct Case {
    std::string line;  // "T ..." or "N ..." as written
    std::string text;
    bool named_no_file = false;
    std::string expected;  // empty when not yet recorded
};

std::vector<std::string> read_lines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

TEST(LpCorpus, EveryTextReadsAsRecorded) {
    const std::vector<std::string> lines = read_lines(CORPUS);
    std::vector<std::string> header;
    std::vector<Case> cases;
    for (const std::string& line : lines) {
        if (line.rfind("T ", 0) == 0 || line.rfind("N ", 0) == 0) {
            cases.push_back(Case{line, unescape(std::string_view(line).substr(2)), line[0] == 'N', {}});
        } else if (!cases.empty() &&
                   (line.rfind("M ", 0) == 0 || line.rfind("E ", 0) == 0 || line.rfind("F ", 0) == 0)) {
            cases.back().expected = line;
        } else if (cases.empty()) {
            header.push_back(line);
        } else {
            ADD_FAILURE() << "a corpus line of no known kind: " << line;
        }
    }
    ASSERT_GT(cases.size(), 1000u);

    if (std::getenv("VX_LP_CORPUS_RECORD") != nullptr) {
        std::ofstream out(CORPUS, std::ios::binary | std::ios::trunc);
        for (const std::string& line : header) out << line << '\n';
        for (const Case& c : cases) out << c.line << '\n' << reading(c.text, c.named_no_file) << '\n';
        ASSERT_TRUE(out.good());
        GTEST_SKIP() << "recorded " << cases.size() << " readings into " << CORPUS;
    }

    std::size_t failures = 0;
    for (const Case& c : cases) {
        std::string model_dump;
        const std::string read = reading(c.text, c.named_no_file, &model_dump);
        if (read == c.expected) continue;
        // A few in full; the count tells the rest.
        if (++failures <= 20) {
            ADD_FAILURE() << "text:\n"
                          << c.line << "\nrecorded: " << c.expected << "\nread:     " << read << "\n"
                          << model_dump;
        }
    }
    EXPECT_EQ(failures, 0u) << "of " << cases.size() << " texts";
}

}  // namespace
}  // namespace vexa
