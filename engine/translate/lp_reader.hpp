#pragma once
// LP text into the record the model builder works from: token lists for the
// objective and the constraint left sides, bounds and type lists by variable
// number, the sense and the problem name. No environment is touched here.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/translate/lp_tokenizer.hpp"
#include "engine/types/bound.hpp"
#include "engine/types/cmp.hpp"

namespace vexa::lp {

struct LpConstraint {
    LpTokens lhs;
    std::size_t line = 0;             // where the constraint starts
    std::optional<std::string> name;  // absent when the line had no colon
    double rhs = 0.0;
    Comparator comparator = Comparator::Eq;
};

// The sides given in bounds lines for one name; a side may be left out.
struct LpBounds {
    std::optional<Bound> lower;
    std::optional<Bound> upper;
    std::size_t line = 0;  // the last bounds line for the name; 0 when none names it
};

struct ParsedLp {
    LpTokens objective;
    std::vector<LpConstraint> constraints;  // in the order they are completed
    std::optional<std::string> name;
    // Every name met (in expressions, bounds lines and type lists), each once,
    // in order of first appearance; identifier tokens carry their number here.
    std::vector<std::string> variables;
    std::vector<std::size_t> variable_lines;  // where each of them first appears
    // By variable number: the bounds lines' sides, and the type lists that
    // name the variable.
    std::vector<LpBounds> bounds;
    std::vector<bool> generals;
    std::vector<bool> binaries;
    std::size_t text_size = 0;  // bytes of the text read
    bool maximize = false;
};

// Reads a whole LP text. Every failure is a Translation error naming the
// line ("line {}: ..."); nothing partial is returned. A text in which no
// section header appears is refused ("No section header found in LP text");
// with `named_no_file`, a text of one line without white space (a file name,
// most likely) is also said to name no file. Content before the first header
// is refused, and so is content in a section that is not read (SOS, ...).
// A leading UTF-8 byte order mark is read as nothing.
ParsedLp parse_lp(std::string_view text, bool named_no_file = false);

// Whether `line`, as a whole, reads as a section header (any letter case).
bool is_section_header(std::string_view line);

}  // namespace vexa::lp
