/*
 * Turns an expression into one line of mathematical text. Printer receives each term in the
 * expression's own order and sorts it by degree into higher-order, quadratic, linear and constant
 * buckets. Each non-constant term after the first in its bucket gets a leading "+". finish joins
 * the buckets in that order, then normalises signs and spacing with string replacements and
 * white-space collapsing. Variable names are resolved through the environment, which
 * format_expression holds read for the whole print.
 */
#include "engine/io/expression_text.hpp"

#include <algorithm>
#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/error/utf8.hpp"
#include "engine/types/number_text.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

void replace_all(std::string& text, std::string_view from, std::string_view to) {
    // An early return avoids building a copy when there is nothing to replace.
    if (text.find(from) == std::string::npos) return;
    std::string out;
    out.reserve(text.size() + text.size() / 4);
    std::size_t start = 0;
    // The search resumes after each replacement, so matches never overlap and inserted text is
    // never re-scanned.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, start)) {
        out.append(text, start, at - start);
        out += to;
        start = at + from.size();
    }
    out.append(text, start, std::string::npos);
    text = std::move(out);
}

// The length of the white-space character at `i`, or 0 when the text there
// is anything else. The sequence is read by its structure alone, so an
// overlong form of a white-space character counts as one.
std::size_t white_space_at(std::string_view text, std::size_t i) {
    const utf8::Decoded c = utf8::decode(text, i, utf8::Rules::Structure);
    return c.ok() && utf8::is_white_space(c.value) ? c.length : 0;
}

// Every run of white space becomes one blank.
void collapse_white_space(std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        // A width of 0 copies one byte as is; a non-zero width starts a run that is consumed
        // whole.
        std::size_t width = white_space_at(text, i);
        if (width == 0) {
            out += text[i++];
            continue;
        }
        while (width != 0) {
            i += width;
            width = i < text.size() ? white_space_at(text, i) : 0;
        }
        out += ' ';
    }
    text = std::move(out);
}

void append_coefficient(std::string& out, double c) {
    // Coefficient 1 writes nothing and -1 writes only "-". Any other value is followed by a blank,
    // e.g. 2.5 gives "2.5 ".
    if (c == 1.0) return;
    if (c == -1.0) {
        out += '-';
        return;
    }
    append_number(out, c);
    out += ' ';
}

// Collects term texts per degree, then assembles them in finish; a Printer is meant for one
// expression.
class Printer {
public:
    explicit Printer(const Environment& env) : env_(env) {}

    void term(std::span<const VarId> ids, double bias) {
        if (ids.empty()) {
            // Each constant term overwrites constant_. "+-3" becomes "-3", while a positive bias
            // keeps its "+" for finish to handle.
            constant_.assign(1, '+');
            append_number(constant_, bias);
            replace_all(constant_, "+-", "-");
            return;
        }
        // Terms are grouped by the number of variable ids: one is linear, two is quadratic, three
        // or more is higher order.
        std::vector<std::string>& group = ids.size() == 1 ? linear_ : ids.size() == 2 ? quadratic_ : higher_order_;
        std::string text = group.empty() ? "" : "+";
        append_coefficient(text, bias);
        append_body(text, ids);
        // The "+-" fold is needed only when a "+" was prefixed, e.g. "+-2 y" becomes "-2 y".
        if (!group.empty()) replace_all(text, "+-", "-");
        group.push_back(std::move(text));
    }

    std::string finish() {
        // With a constant only, the plus signs are removed ("+5" becomes "5"); with no terms at
        // all, the result is "0".
        if (linear_.empty() && quadratic_.empty() && higher_order_.empty()) {
            std::string text = constant_;
            std::erase(text, '+');
            return text.empty() ? "0" : text;
        }
        std::vector<std::string> parts = std::move(higher_order_);
        // A lone "+" joins two groups because a group's first term carries no sign of its own.
        if (!parts.empty() && !quadratic_.empty()) parts.emplace_back("+");
        parts.insert(parts.end(), quadratic_.begin(), quadratic_.end());
        if (!parts.empty() && !linear_.empty()) parts.emplace_back("+");
        parts.insert(parts.end(), linear_.begin(), linear_.end());
        if (!constant_.empty()) parts.push_back(constant_);

        std::string text;
        for (std::size_t k = 0; k < parts.size(); ++k) {
            if (k != 0) text += ' ';
            text += parts[k];
        }
        // Trace for x y z - 2 x y: the parts "x y z", "+", "-2 x y" join as "x y z + -2 x y". The
        // spacing passes give "x y z + - 2 x y", and the final fold gives "x y z - 2 x y".
        replace_all(text, " -", " - ");
        replace_all(text, " +", " + ");
        collapse_white_space(text);
        replace_all(text, "+ -", "-");
        return text.empty() ? "0" : text;
    }

private:
    // A missing id raises a fault, so no partial text is returned. The reference points into the
    // environment that format_expression keeps read.
    const std::string& name(VarId id) const {
        const Variable* var = env_.try_get(id);
        if (var == nullptr)
            raise_fault("cannot print an expression: variable " + std::to_string(id) + " does not exist");
        return var->name.str();
    }

    void append_body(std::string& out, std::span<const VarId> ids) const {
        if (ids.size() == 1) {
            out += name(ids[0]);
        } else if (ids.size() == 2) {
            out += name(ids[0]);
            // The same id twice prints as a square, e.g. "x^2", rather than "x x".
            if (ids[0] == ids[1]) {
                out += "^2";
            } else {
                out += ' ';
                out += name(ids[1]);
            }
        } else {
            // Each distinct name once, in order of first occurrence, with its
            // count as a power when above one.
            std::vector<std::pair<const std::string*, std::size_t>> counted;
            for (VarId id : ids) {
                const std::string& n = name(id);
                auto held = std::find_if(counted.begin(), counted.end(), [&n](const auto& c) { return *c.first == n; });
                if (held != counted.end())
                    ++held->second;
                else
                    counted.emplace_back(&n, 1);
            }
            for (std::size_t k = 0; k < counted.size(); ++k) {
                if (k != 0) out += ' ';
                out += *counted[k].first;
                if (counted[k].second > 1) {
                    out += '^';
                    out += std::to_string(counted[k].second);
                }
            }
        }
    }

    const Environment& env_;
    std::vector<std::string> higher_order_;
    std::vector<std::string> quadratic_;
    std::vector<std::string> linear_;
    std::string constant_;
};

}  // namespace

std::string format_expression(const Expression& e) {
    // The read handle lives until this function returns, which keeps the name references in
    // Printer valid.
    const auto env = e.env().read();
    Printer printer(*env);
    e.for_each_item([&printer](std::span<const VarId> ids, double bias) { printer.term(ids, bias); });
    return printer.finish();
}

void fmt(std::string& out, const Expression& e, const FormatOpt&) { out += format_expression(e); }

void dbg(std::string& out, const Expression& e, const FormatOpt&) { out += e.debug(); }

}  // namespace vexa
