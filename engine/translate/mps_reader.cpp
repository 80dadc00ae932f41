#include "engine/translate/mps_reader.hpp"

#include <array>
#include <limits>
#include <string>

#include "engine/containers/position_table.hpp"
#include "engine/error/error.hpp"
#include "engine/error/utf8.hpp"
#include "engine/translate/name_index.hpp"
#include "engine/translate/text.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa::mps {

using text::fail;
using text::fail_at;

namespace {

enum class Section : std::uint8_t { None, Name, ObjSense, Rows, Columns, Rhs, Bounds, QuadObj, QcMatrix, Ended };

using Fields = std::vector<std::string_view>;

// Senses and bound codes are at most 8 characters, header words at most 10
// (INDICATORS); longer fields are never upper-cased.
std::string header_key(std::string_view field) { return text::upper_key(field, 8); }
constexpr std::size_t LONGEST_HEADER = 10;

double number_or_fail(std::string_view field, std::string_view message, std::size_t line) {
    const auto value = text::parse_decimal(field);
    if (!value) fail_at(line, std::string(message) + std::string(field));
    return *value;
}

std::string_view unquoted(std::string_view field) {
    if (field.size() >= 2 && field.front() == '\'' && field.back() == '\'') return field.substr(1, field.size() - 2);
    return field;
}

enum class BoundCode : std::uint8_t { LO, UP, FX, FR, MI, PL, BV, LI, UI };

struct BoundCodeName {
    std::string_view text;
    BoundCode code;
    bool takes_value;
};

constexpr std::array BOUND_CODES{
    BoundCodeName{"LO", BoundCode::LO, true},  BoundCodeName{"UP", BoundCode::UP, true},
    BoundCodeName{"FX", BoundCode::FX, true},  BoundCodeName{"FR", BoundCode::FR, false},
    BoundCodeName{"MI", BoundCode::MI, false}, BoundCodeName{"PL", BoundCode::PL, false},
    BoundCodeName{"BV", BoundCode::BV, false}, BoundCodeName{"LI", BoundCode::LI, true},
    BoundCodeName{"UI", BoundCode::UI, true},
};

struct Row {
    bool declared = false;
    MpsRowType type = MpsRowType::N;
    std::optional<double> rhs;
    std::size_t first_use = 0;    // the first line naming it in COLUMNS, RHS or QCMATRIX
    std::size_t declared_at = 0;  // the line of ROWS that declares it
};

// The first BOUNDS line naming a column; the column is the key of its entry
// in `MpsData::bounds`.
struct BoundMention {
    std::size_t line;
    const std::string* column;
};

struct Coefficient {
    std::uint32_t column;
    std::uint32_t row;
    double value;

    std::uint64_t key() const { return (std::uint64_t{column} << 32) | row; }
};

// splitmix64's finaliser: spreads a (column, row) key over all bits.
std::uint64_t mix(std::uint64_t x) {
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31);
}

// The term of one QUADOBJ or QCMATRIX line; `halve_diagonal` halves the
// coefficient of a term whose two names are equal.
void read_quadratic(std::string_view line, const Fields& fields, std::vector<MpsQuadTerm>& terms, bool halve_diagonal,
                    std::size_t number) {
    if (fields.size() < 3) fail_at(number, "Invalid quadratic line (expected 3 parts): " + std::string(line));
    double coefficient = number_or_fail(fields[2], "Invalid quadratic coefficient: ", number);
    if (halve_diagonal && fields[0] == fields[1]) coefficient *= 0.5;
    terms.push_back(MpsQuadTerm{std::string(fields[0]), std::string(fields[1]), coefficient, number});
}

class Reader {
public:
    MpsData read(std::string_view text, bool named_no_file) {
        text_ = text;
        named_no_file_ = named_no_file;
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t stop = text.find('\n', start);
            if (stop == std::string_view::npos) stop = text.size();
            const std::string_view line = text::trim(text.substr(start, stop - start));
            start = stop + 1;
            ++line_;
            if (line.empty() || line.front() == '*') continue;
            if (!read_line(line)) break;
            last_line_ = line_;
        }
        return complete();
    }

private:
    // False at the first data line after ENDATA.
    bool read_line(std::string_view line) {
        const Fields fields = text::split_white_space(line);
        if (read_header(fields)) return true;
        switch (section_) {
        case Section::None: refuse_content_before_headers(line);
        case Section::Name:
            if (name_content_line_ == 0) {
                name_content_line_ = line_;
                name_content_ = line;
            }
            return true;
        case Section::ObjSense: read_sense(line); return true;
        case Section::Rows: read_row(line, fields); return true;
        case Section::Columns: read_column(line, fields); return true;
        case Section::Rhs: read_rhs(line, fields); return true;
        case Section::Bounds: read_bound(line, fields); return true;
        case Section::QuadObj: read_quadratic(line, fields, data_.quad_objective, true, line_); return true;
        case Section::QcMatrix:
            read_quadratic(line, fields, data_.quad_constraints[qc_row_], false, line_);
            return true;
        case Section::Ended: return false;
        }
        return true;
    }

    // A str that names no file is read as text: one word of it is that file's
    // name, and is said to name none.
    [[noreturn]] void refuse_content_before_headers(std::string_view line) const {
        if (named_no_file_ && text::is_one_word(text_)) {
            fail("No section header found in MPS text, and no file named '" + std::string(text::trim(text_)) +
                 "' exists");
        }
        fail_at(line_, "Unexpected content before first section: " + std::string(line));
    }

    bool read_header(const Fields& fields) {
        const std::string key = text::upper_key(fields.front(), LONGEST_HEADER);
        if (key.empty()) return false;
        if (key == "NAME") {
            section_ = Section::Name;
            if (fields.size() >= 2) data_.name = std::string(fields[1]);
        } else if (key == "OBJSENSE") {
            section_ = Section::ObjSense;
            if (fields.size() >= 2) {
                if (fields[1] == "MAX" || fields[1] == "MAXIMIZE") set_sense_by_header(Sense::Max);
                if (fields[1] == "MIN" || fields[1] == "MINIMIZE") set_sense_by_header(Sense::Min);
            }
        } else if (key == "QCMATRIX") {
            if (fields.size() < 2) fail_at(line_, "QCMATRIX section requires constraint name");
            section_ = Section::QcMatrix;
            qc_row_ = std::string(fields[1]);
            use_row(qc_row_);
        } else if (fields.size() <= 2 && key == "QSECTION") {
            // Its row name may follow; a line of three fields is a column's.
            refuse_section(fields.front());
        } else if (fields.size() != 1) {
            return false;
        } else if (key == "ROWS") {
            section_ = Section::Rows;
            rows_headed_ = true;
        } else if (key == "COLUMNS") {
            section_ = Section::Columns;
        } else if (key == "RHS") {
            section_ = Section::Rhs;
        } else if (key == "BOUNDS" || key == "BOUND") {
            section_ = Section::Bounds;
        } else if (key == "QUADOBJ") {
            section_ = Section::QuadObj;
        } else if (key == "ENDATA") {
            section_ = Section::Ended;
        } else if (key == "RANGES" || key == "SOS" || key == "QMATRIX" || key == "INDICATORS") {
            refuse_section(fields.front());
        } else {
            return false;
        }
        return true;
    }

    // Read as lines of the section before it, its entries would be refused
    // as that section's or, after NAME, vanish.
    [[noreturn]] void refuse_section(std::string_view header) const {
        fail_at(line_, "Unsupported section '" + std::string(header) + "'");
    }

    void set_sense_by_header(Sense sense) {
        data_.sense = sense;
        sense_by_header_ = true;
    }

    void read_sense(std::string_view line) {
        if (sense_by_header_) return;
        const std::string key = header_key(line);
        if (key == "MAX" || key == "MAXIMIZE")
            data_.sense = Sense::Max;
        else if (key == "MIN" || key == "MINIMIZE")
            data_.sense = Sense::Min;
        else
            fail_at(line_, "Unexpected sense: " + std::string(line));
    }

    void read_row(std::string_view line, const Fields& fields) {
        if (fields.size() < 2) fail_at(line_, "Invalid ROWS line: " + std::string(line));
        const utf8::Decoded letter = text::code_point_at(fields[0], 0);
        MpsRowType type;
        switch (letter.value) {
        case 'N':
        case 'n': type = MpsRowType::N; break;
        case 'L':
        case 'l': type = MpsRowType::L; break;
        case 'G':
        case 'g': type = MpsRowType::G; break;
        case 'E':
        case 'e': type = MpsRowType::E; break;
        default: fail_at(line_, "Invalid row type '" + std::string(fields[0].substr(0, letter.length)) + "'");
        }
        const std::uint32_t index = row_index(fields[1]);
        Row& row = rows_[index];
        // Declared again, a row would take the later type without a word.
        if (row.declared)
            fail_at(line_, "Duplicate row '" + row_names_.name(index) + "': ROWS declares it on line " +
                               std::to_string(row.declared_at));
        declared_.push_back(index);
        row.declared_at = line_;
        row.declared = true;
        row.type = type;
    }

    void read_column(std::string_view line, const Fields& fields) {
        if (fields.size() < 3) fail_at(line_, "Invalid COLUMNS line: " + std::string(line));
        if (unquoted(fields[1]) == "MARKER") {
            const std::string_view what = unquoted(fields[2]);
            if (what == "INTORG") {
                integer_marking_ = true;
                return;
            }
            if (what == "INTEND") {
                integer_marking_ = false;
                return;
            }
        }
        const std::uint32_t column = column_index(fields[0]);
        if (integer_marking_) data_.integer_columns.emplace(fields[0]);
        add_coefficient(column, fields[1], fields[2]);
        if (fields.size() >= 5) add_coefficient(column, fields[3], fields[4]);
    }

    void add_coefficient(std::uint32_t column, std::string_view row_name, std::string_view field) {
        const double value = number_or_fail(field, "Invalid coefficient: ", line_);
        const std::uint32_t row = use_row(row_name);
        const std::uint64_t key = (std::uint64_t{column} << 32) | row;
        const std::uint64_t hash = mix(key);
        const auto found = coefficient_at_.find(hash, [&](std::uint32_t at) { return coefficients_[at].key() == key; });
        if (found) {
            coefficients_[*found].value = value;
            return;
        }
        check(coefficients_.size() < UINT32_MAX, "too many coefficients");
        coefficients_.push_back(Coefficient{column, row, value});
        coefficient_at_.push(hash, [&](std::uint32_t at) { return mix(coefficients_[at].key()); });
    }

    void read_rhs(std::string_view line, const Fields& fields) {
        if (fields.size() < 3) fail_at(line_, "Invalid RHS line: " + std::string(line));
        const double first = number_or_fail(fields[2], "Invalid RHS value: ", line_);
        rows_[use_row(fields[1])].rhs = first;
        if (fields.size() >= 5) {
            const double second = number_or_fail(fields[4], "Invalid RHS value: ", line_);
            rows_[use_row(fields[3])].rhs = second;
        }
    }

    void read_bound(std::string_view line, const Fields& fields) {
        if (fields.size() < 3) fail_at(line_, "Invalid BOUNDS line: " + std::string(line));
        const std::string code_text = header_key(fields[0]);
        const BoundCodeName* code = nullptr;
        for (const BoundCodeName& candidate : BOUND_CODES)
            if (candidate.text == code_text) code = &candidate;
        if (code == nullptr) fail_at(line_, "Invalid bound type: " + std::string(fields[0]));
        const std::string column(fields[2]);
        const auto [entry, first_mention] = data_.bounds.try_emplace(column);
        // The map's nodes stay put, so the key's address outlives rehashing.
        if (first_mention) bound_columns_.push_back(BoundMention{line_, &entry->first});
        MpsBounds& bounds = entry->second;
        bounds.line = line_;
        double value = 0.0;
        if (code->takes_value) {
            if (fields.size() == 3)
                fail_at(line_, "Missing value for " + std::string(code->text) + " bound: " + std::string(line));
            value = number_or_fail(fields[3], "Invalid bound value: ", line_);
        }
        switch (code->code) {
        case BoundCode::LO: bounds.lower = Bound::bounded(value); break;
        case BoundCode::UP: bounds.upper = Bound::bounded(value); break;
        case BoundCode::FX: bounds.lower = bounds.upper = Bound::bounded(value); break;
        case BoundCode::FR: bounds.lower = bounds.upper = Bound::unbounded(); break;
        case BoundCode::MI: bounds.lower = Bound::unbounded(); break;
        case BoundCode::PL: bounds.upper = Bound::unbounded(); break;
        case BoundCode::BV:
            data_.binary_columns.insert(column);
            bounds = MpsBounds{Bound::bounded(0.0), Bound::bounded(1.0), line_};
            break;
        case BoundCode::LI:
            data_.integer_columns.insert(column);
            bounds.lower = Bound::bounded(value);
            break;
        case BoundCode::UI:
            data_.integer_columns.insert(column);
            bounds.upper = Bound::bounded(value);
            break;
        }
    }

    std::uint32_t row_index(std::string_view name) {
        const auto [index, fresh] = row_names_.intern(name);
        if (fresh) rows_.push_back(Row{false, MpsRowType::N, std::nullopt, 0});
        return index;
    }

    // A row named by an entry: one that ROWS never declares is refused at
    // the end, naming the first line that used it.
    std::uint32_t use_row(std::string_view name) {
        const std::uint32_t index = row_index(name);
        Row& row = rows_[index];
        if (!row.declared && row.first_use == 0) row.first_use = line_;
        return index;
    }

    // Entries on rows that ROWS never declares, and bounds on columns that
    // COLUMNS never names, would vanish: the first in the file is refused.
    // Sections come in any order, so this waits for the end.
    void refuse_undeclared_names() const {
        std::optional<std::uint32_t> first_row;
        for (std::uint32_t index = 0; index < rows_.size(); ++index) {
            const Row& row = rows_[index];
            if (row.declared || row.first_use == 0) continue;
            if (!first_row || row.first_use < rows_[*first_row].first_use) first_row = index;
        }
        const BoundMention* first_column = nullptr;
        for (const BoundMention& mention : bound_columns_) {
            if (!column_names_.contains(*mention.column)) {
                first_column = &mention;
                break;
            }
        }
        if (first_column && (!first_row || first_column->line < rows_[*first_row].first_use)) {
            fail_at(first_column->line,
                    "BOUNDS entry for column '" + *first_column->column + "' that COLUMNS does not declare");
        }
        if (first_row) {
            fail_at(rows_[*first_row].first_use,
                    "Unknown row '" + row_names_.name(*first_row) + "': ROWS does not declare it");
        }
    }

    // A misspelt ROWS header after NAME is read as a line of the name
    // section, and the rows below it with it: that line is named, else the
    // line where reading ended.
    [[noreturn]] void refuse_missing_objective() const {
        if (!rows_headed_ && name_content_line_ != 0) {
            fail_at(name_content_line_, "No objective row found in MPS file: ROWS section expected, found '" +
                                            std::string(name_content_) + "'");
        }
        fail_at(last_line_, "No objective row found in MPS file");
    }

    // Lines of one column usually follow each other.
    std::uint32_t column_index(std::string_view name) {
        if (last_column_ && column_names_.name(*last_column_) == name) return *last_column_;
        const auto [index, fresh] = column_names_.intern(name);
        if (fresh) data_.column_lines.push_back(line_);
        last_column_ = index;
        return index;
    }

    MpsData complete() {
        std::optional<std::uint32_t> objective;
        for (std::uint32_t row : declared_) {
            if (rows_[row].type == MpsRowType::N) {
                objective = row;
                break;
            }
        }
        if (!objective) refuse_missing_objective();
        refuse_undeclared_names();
        // Integer columns without bounds of their own are 0-1 variables.
        for (const std::string& column : data_.integer_columns)
            data_.bounds.try_emplace(column, MpsBounds{Bound::bounded(0.0), Bound::bounded(1.0)});

        // Constraint rows in the order ROWS declared them; coefficients on
        // N rows besides the objective vanish.
        constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();
        std::vector<std::uint32_t> slot(rows_.size(), NONE);
        for (std::uint32_t row : declared_) {
            const Row& r = rows_[row];
            if (row == *objective) {
                data_.objective_rhs = r.rhs.value_or(0.0);
            } else if (r.type != MpsRowType::N) {
                slot[row] = checked_cast<std::uint32_t>(data_.constraint_rows.size());
                data_.constraint_rows.push_back(
                    MpsConstraintRow{row_names_.name(row), {}, r.rhs.value_or(0.0), r.type, r.declared_at});
            }
        }
        for (const Coefficient& c : coefficients_) {
            if (c.row == *objective)
                data_.objective_coefficients.emplace_back(c.column, c.value);
            else if (slot[c.row] != NONE)
                data_.constraint_rows[slot[c.row]].coefficients.emplace_back(c.column, c.value);
        }
        data_.columns = std::move(column_names_).take_names();
        return std::move(data_);
    }

    MpsData data_;
    std::string_view text_;
    bool named_no_file_ = false;  // the text was given where a file name could stand
    std::size_t line_ = 0;        // of the line being read, from 1
    Section section_ = Section::None;
    std::size_t last_line_ = 0;  // the last line read, ENDATA included
    bool rows_headed_ = false;   // a ROWS header has been read
    // The first data line of a NAME section, which is not read, and its line.
    std::string_view name_content_;
    std::size_t name_content_line_ = 0;
    bool sense_by_header_ = false;
    bool integer_marking_ = false;
    std::string qc_row_;
    std::vector<Row> rows_;
    std::vector<std::uint32_t> declared_;  // rows in order of first declaration
    NameIndex row_names_;
    NameIndex column_names_;
    std::optional<std::uint32_t> last_column_;
    std::vector<BoundMention> bound_columns_;  // in file order
    std::vector<Coefficient> coefficients_;
    PositionTable coefficient_at_;  // by (column, row)
};

}  // namespace

Comparator to_comparator(MpsRowType type) {
    switch (type) {
    case MpsRowType::L: return Comparator::Le;
    case MpsRowType::G: return Comparator::Ge;
    case MpsRowType::E: return Comparator::Eq;
    case MpsRowType::N: break;
    }
    fail("Objective row cannot be converted to comparator");
}

MpsData parse_mps(std::string_view text, bool named_no_file) {
    text::require_utf8(text);
    return Reader().read(text::without_byte_order_mark(text), named_no_file);
}

}  // namespace vexa::mps
