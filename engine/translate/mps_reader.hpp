#pragma once
// Free-format MPS text into the record the model builder works from. Names
// are compared byte for byte. No environment is touched here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/types/bound.hpp"
#include "engine/types/cmp.hpp"
#include "engine/types/sense.hpp"

namespace vexa::mps {

enum class MpsRowType : std::uint8_t { N, L, G, E };

// L, G, E as Le, Ge, Eq; N throws Translation.
Comparator to_comparator(MpsRowType type);

struct MpsQuadTerm {
    std::string first;
    std::string second;
    double coefficient = 0.0;
    std::size_t line = 0;  // of the QUADOBJ or QCMATRIX entry

    bool operator==(const MpsQuadTerm&) const = default;
};

// A column's coefficient, the column given by its index in `MpsData::columns`.
using MpsEntry = std::pair<std::uint32_t, double>;

struct MpsConstraintRow {
    std::string name;
    std::vector<MpsEntry> coefficients;  // in file order
    double rhs = 0.0;
    MpsRowType type = MpsRowType::L;
    std::size_t line = 0;  // where ROWS declares it
};

// Both sides are always set.
struct MpsBounds {
    Bound lower = Bound::bounded(0.0);
    Bound upper = Bound::unbounded();
    std::size_t line = 0;  // the last BOUNDS line for the column; 0 for none
};

struct MpsData {
    std::vector<MpsQuadTerm> quad_objective;        // in file order
    std::vector<MpsConstraintRow> constraint_rows;  // in the order of ROWS
    std::optional<std::string> name;
    // Every column with at least one coefficient line, in order of first appearance.
    std::vector<std::string> columns;
    std::vector<std::size_t> column_lines;         // where each of them first appears
    std::vector<MpsEntry> objective_coefficients;  // in file order
    std::unordered_map<std::string, std::vector<MpsQuadTerm>> quad_constraints;
    std::unordered_map<std::string, MpsBounds> bounds;
    std::unordered_set<std::string> integer_columns;
    std::unordered_set<std::string> binary_columns;
    double objective_rhs = 0.0;
    Sense sense = Sense::Min;
};

// Reads a whole MPS text. The first N row in file order is the objective;
// further N rows are ignored. Every failure is a Translation error, naming
// the line ("line {}: ...") when one line is at fault; an entry on a row that
// ROWS does not declare is one, and so is a BOUNDS entry on a column that
// COLUMNS does not name. RANGES, SOS, QSECTION, QMATRIX and INDICATORS
// sections are refused at their header. With `named_no_file` (the text was
// given where a file name could stand and no such file exists), a text of one
// word, refused as content before any header, is said to name no file. A
// leading UTF-8 byte order mark is read as nothing.
MpsData parse_mps(std::string_view text, bool named_no_file = false);

}  // namespace vexa::mps
