#pragma once
// The LP reader's corpus (corpus.txt beside this file): a text per "T" line
// (read as given where a file name could stand when the line starts "N"),
// each followed by what the reader made of it. The test compares the
// readings of the day with the record; record_corpus.cpp writes the record.

#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "engine/error/error.hpp"
#include "engine/translate/lp_translate.hpp"
#include "engine/types/number_text.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa::lp_corpus {

// The escapes of make_corpus.py: \\, \n, \r, \t and \xHH.
inline std::string unescape(std::string_view line) {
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

// Line breaks and backslashes escaped, so that a reading stays one line.
inline std::string escape(std::string_view text) {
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
inline std::string without_env_id(std::string text) {
    static constexpr std::string_view KEY = "envidx: ";
    for (std::size_t at = text.find(KEY); at != std::string::npos; at = text.find(KEY, at)) {
        std::size_t end = at + KEY.size();
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') ++end;
        text.erase(at + KEY.size(), end - at - KEY.size());
        at += KEY.size();
    }
    return text;
}

inline std::string side(const Bound& bound) { return bound.is_bounded() ? number_text(bound.value()) : "U"; }

// Everything the reader sets, numbers exact: the name and sense, every
// variable record in the environment's order, the objective and each
// constraint under its key, with all their stores as the debug texts show
// them.
inline std::string dump(const Model& model) {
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

// "M {model}" with the model's dump escaped, "E {kind} {display}" for an
// error, "F {message}" for an internal fault.
inline std::string reading(const std::string& text, bool named_no_file) {
    try {
        return "M " + escape(dump(LpTranslator::translate(text, named_no_file)));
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

struct Corpus {
    std::vector<std::string> header;  // the comment lines before the first text
    std::vector<Case> cases;
};

// The corpus at `path`; a line of no known kind throws.
inline Corpus read_corpus(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in.good()) throw std::runtime_error("cannot read " + path);
    Corpus corpus;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("T ", 0) == 0 || line.rfind("N ", 0) == 0) {
            corpus.cases.push_back(Case{line, unescape(std::string_view(line).substr(2)), line[0] == 'N', {}});
        } else if (!corpus.cases.empty() &&
                   (line.rfind("M ", 0) == 0 || line.rfind("E ", 0) == 0 || line.rfind("F ", 0) == 0)) {
            corpus.cases.back().expected = line;
        } else if (corpus.cases.empty()) {
            corpus.header.push_back(line);
        } else {
            throw std::runtime_error("a corpus line of no known kind: " + line);
        }
    }
    return corpus;
}

}  // namespace vexa::lp_corpus
