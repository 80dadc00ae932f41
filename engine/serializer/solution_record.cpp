/*
 * Converts a Solution to and from the layout-1 SerSolution record. make flattens the sample
 * columns by kind: binary and spin values into two bit streams, integers and reals into lists, and
 * the constraint and bound results into row-major bit tables with their names. read only collects
 * fields by tag. extract then rebuilds the columns in stored order, consuming each kind's stream
 * in turn, and checks the sample count against the record length before sizing anything by it.
 * After the columns it reads the result tables, refuses per-row lists of other lengths and derives
 * feasibility.
 */
#include "engine/serializer/solution_record.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/error/error.hpp"
#include "engine/serializer/model_record.hpp"
#include "engine/unwind/decimal.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa::ser {
namespace {

// a * b, or the largest value when that overflows.
std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b) {
    std::uint64_t product;
    // On overflow the result is the maximum, so the min in kept_bits then always picks the size of
    // the stored bytes rather than a wrapped, too small product.
    return __builtin_mul_overflow(a, b, &product) ? std::numeric_limits<std::uint64_t>::max() : product;
}

// Bits packed eight to a byte, least significant first.
class BitWriter {
public:
    // Rounds up to whole bytes (13 bits take 2 bytes) and starts zeroed, so push only has to set
    // the 1 bits.
    explicit BitWriter(std::uint64_t bits) : bytes_(static_cast<std::size_t>((bits + 7) / 8), 0) {}
    void push(bool bit) {
        // Bit k lands in byte k/8 at position k%8: bit 10 sets bit 2 of byte 1.
        if (bit) bytes_[static_cast<std::size_t>(next_ / 8)] |= static_cast<std::uint8_t>(1u << (next_ % 8));
        ++next_;
    }
    Bytes finish() {
        check(next_ <= 8 * bytes_.size(), "more bits written than reserved");
        // The buffer is moved out, so a writer is finished once and not used afterwards.
        return std::move(bytes_);
    }

private:
    Bytes bytes_;
    std::uint64_t next_ = 0;
};

bool bit_at(const Bytes& bytes, std::uint64_t k) {
    // Same order as BitWriter::push; the caller keeps k below 8 times the byte count.
    return ((bytes[static_cast<std::size_t>(k / 8)] >> (k % 8)) & 1) != 0;
}

// The number of bits of `bytes` to use when `wanted` are needed.
std::uint64_t kept_bits(const Bytes& bytes, std::uint64_t wanted) {
    // A short bit list yields fewer usable bits instead of reads past its end: 3 bytes with 30
    // wanted gives 24.
    return std::min<std::uint64_t>(8 * std::uint64_t{bytes.size()}, wanted);
}

// Saturating conversions of stored values (NaN gives 0).
double clamp_truncate(double value, double low, double high) {
    // std::clamp passes NaN through and trunc keeps it, so NaN has to be caught first.
    if (std::isnan(value)) return 0.0;
    // With 0 and 255 as the bounds, 1.7 gives 1.0 and 300 gives 255.0.
    return std::trunc(std::clamp(value, low, high));
}

std::int64_t to_int64(double value) {
    if (std::isnan(value)) return 0;
    // The cast below is undefined for doubles outside int64's range, so those values, infinities
    // included, saturate here first.
    if (value <= -TWO_POW_63) return std::numeric_limits<std::int64_t>::min();
    if (value >= TWO_POW_63) return std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(value);
}

// The result table of one flag map: rows x columns cells, 1 where nothing
// says otherwise, read row by row.
Bytes result_bits(const NamedMap<Flags>& results, std::uint64_t rows, std::vector<std::string>& names) {
    const std::uint64_t columns = results.size();
    // Cell (row j, column i) sits at j * columns + i. Starting at 1 makes rows past a shorter flag
    // list read as passed.
    std::vector<std::uint8_t> table(static_cast<std::size_t>(rows * columns), 1);
    std::uint64_t i = 0;
    for (const auto& [name, flags] : results) {
        // Names are pushed in map order, so the i-th name labels column i of the table.
        names.push_back(name);
        // Results beyond the samples have no row to go to.
        const std::uint64_t covered = std::min<std::uint64_t>(flags.size(), rows);
        for (std::uint64_t j = 0; j < covered; ++j)
            table[static_cast<std::size_t>(j * columns + i)] = flags[static_cast<std::size_t>(j)] ? 1 : 0;
        ++i;
    }
    // Cells are packed in table order. With 2 columns, column 1 takes bits 1, 3, 5 and so on.
    BitWriter bits(table.size());
    for (std::uint8_t cell : table) bits.push(cell != 0);
    return bits.finish();
}

// Reads the result table of one flag map into `out`: complete rows of
// `columns` bits, each bit appended to the list of the name at its position.
void read_results(const Bytes& bits, std::uint64_t columns, std::uint64_t samples,
                  const std::vector<std::string>& stored_names, const std::vector<std::string>* fallback_names,
                  NamedMap<Flags>& out) {
    // Also keeps the division below from dividing by zero.
    if (columns == 0) return;
    // Only complete rows are read. With 3 columns, 10 samples and 2 stored bytes, 30 bits are
    // wanted, 16 are kept, and 5 rows are read.
    const std::uint64_t kept = kept_bits(bits, saturating_product(columns, samples));
    const std::uint64_t rows = kept / columns;
    if (rows == 0) return;
    // columns <= kept here, so generated names stay within the record's size.
    std::vector<std::string> generated;
    const std::vector<std::string>* names = &stored_names;
    // Stored names come first, then the caller's fallback list, then generated c0, c1, and so on.
    if (stored_names.empty()) {
        if (fallback_names != nullptr) {
            names = fallback_names;
        } else {
            generated.reserve(static_cast<std::size_t>(columns));
            for (std::uint64_t i = 0; i < columns; ++i) generated.push_back(result_name(i));
            names = &generated;
        }
    }
    // Columns without a name, or names beyond the columns, are left out.
    const std::size_t paired = static_cast<std::size_t>(std::min<std::uint64_t>(columns, names->size()));
    std::vector<std::size_t> position(paired);
    for (std::size_t i = 0; i < paired; ++i) {
        // A name that appears twice maps both columns to one entry, which then gathers two flags
        // per row.
        out.get_or_insert((*names)[i]);
        position[i] = *out.position((*names)[i]);
    }
    // Each row appends one flag to every paired entry, so an entry grows by one per row.
    for (std::uint64_t row = 0; row < rows; ++row)
        for (std::size_t i = 0; i < paired; ++i) out.at(position[i]).value.push_back(bit_at(bits, row * columns + i));
}

}  // namespace

std::string result_name(std::uint64_t i) {
    std::string name = "c";
    append_decimal(name, i);
    return name;
}

void derive_feasibility(Solution& solution, std::size_t rows) {
    // With no check results at all, feasible is left unset.
    if (solution.constraints.empty() && solution.variable_bounds.empty()) return;
    // Every row starts feasible, and any false flag in any list clears it. Rows past a shorter
    // list stay feasible.
    Flags feasible(rows, true);
    for (const NamedMap<Flags>* results : {&solution.constraints, &solution.variable_bounds}) {
        for (const auto& [name, flags] : *results) {
            // A name repeated in a record gathers more results than rows.
            const std::size_t n = std::min(flags.size(), rows);
            for (std::size_t j = 0; j < n; ++j)
                if (!flags[j]) feasible[j] = false;
        }
    }
    solution.feasible = std::move(feasible);
}

void refuse_uneven(const Solution& solution) {
    if (const std::optional<UnevenList> uneven = solution.uneven_list())
        malformed(uneven->list, " has ", uneven->length, " entries for ", uneven->rows, " samples");
}

SerSolution SerSolution::make(const Solution& s) {
    SerSolution r;
    r.num_samples = s.num_rows();
    r.variable_names = s.variable_names();
    r.sense = std::string(to_string(s.sense));
    if (s.timing) r.timing = encode_timing(*s.timing);
    r.counts = s.counts;
    if (s.obj_values) r.obj_values = *s.obj_values;
    if (s.raw_energies) r.raw_energies = *s.raw_energies;

    // Counting first lets each BitWriter reserve exactly the bits its columns push.
    std::uint64_t binary_values = 0, spin_values = 0;
    for (const auto& [name, column] : s.samples) {
        if (column.kind() == ColumnKind::Binary) binary_values += column.size();
        if (column.kind() == ColumnKind::Spin) spin_values += column.size();
    }
    BitWriter bins(binary_values), spins(spin_values);
    r.sample_types.reserve(s.samples.size());
    for (const auto& [name, column] : s.samples) {
        // The kind byte goes in column order, and the reader pairs it with variable_names by
        // position.
        r.sample_types.push_back(static_cast<std::uint8_t>(column.kind()));
        switch (column.kind()) {
        case ColumnKind::Binary:
            ++r.n_bins;
            // Only a value that truncates to exactly 1 sets the bit: 1.9 does, while 2 and 0.5 do
            // not and read back as 0.
            for (double v : column.values()) bins.push(clamp_truncate(v, 0.0, 255.0) == 1.0);
            break;
        case ColumnKind::Spin:
            ++r.n_spins;
            // Only a value that truncates to -1 sets the bit (-1.5 does). Every other spin value
            // reads back as +1.
            for (double v : column.values()) spins.push(clamp_truncate(v, -128.0, 127.0) == -1.0);
            break;
        case ColumnKind::Integer:
            for (double v : column.values()) r.ints.push_back(to_int64(v));
            break;
        case ColumnKind::Real: r.reals.insert(r.reals.end(), column.values().begin(), column.values().end()); break;
        }
    }
    r.bins = bins.finish();
    r.spins = spins.finish();
    // The column count is what lets the reader split the bit table into rows.
    r.n_constraints = s.constraints.size();
    r.constraints = result_bits(s.constraints, r.num_samples, r.constraint_names);
    r.n_variable_bounds = s.variable_bounds.size();
    r.variable_bounds = result_bits(s.variable_bounds, r.num_samples, r.variable_bound_names);
    return r;
}

SerSolution SerSolution::read(WireReader& reader) {
    SerSolution r;
    decode_record([&] {
        reader.read("SerSolution", [&](Field& f) {
            // Tags 15 and 16 fall to default and are skipped, like any unknown tag.
            switch (f.tag) {
            case 1: r.num_samples = f.uint64("num_samples"); break;
            // Repeated occurrences of a list field append to what was already read.
            case 2: f.append("variable_names", r.variable_names); break;
            case 3: r.sense = f.string("sense"); break;
            // The timing record is only kept here; extract builds the Timing from it.
            case 4: r.read_timing = read_nested_timing(f, "timing"); break;
            case 5: f.bytes("sample_types", r.sample_types); break;
            case 6: f.bytes("bins", r.bins); break;
            case 7: r.n_bins = f.uint64("n_bins"); break;
            case 8: f.bytes("spins", r.spins); break;
            case 9: r.n_spins = f.uint64("n_spins"); break;
            case 10: f.append("ints", r.ints); break;
            case 11: f.append("reals", r.reals); break;
            case 12: f.append("counts", r.counts); break;
            case 13: f.append("obj_values", r.obj_values); break;
            case 14: f.append("raw_energies", r.raw_energies); break;
            case 17: f.bytes("constraints", r.constraints); break;
            case 18: r.n_constraints = f.uint64("n_constraints"); break;
            case 19: f.bytes("variable_bounds", r.variable_bounds); break;
            case 20: r.n_variable_bounds = f.uint64("n_variable_bounds"); break;
            case 21: f.append("constraint_names", r.constraint_names); break;
            case 22: f.append("variable_bound_names", r.variable_bound_names); break;
            default: f.skip();
            }
        });
    });
    return r;
}

Solution SerSolution::extract(std::size_t record_length) const {
    Solution s = Solution::with_sense(read_sense(sense));
    s.counts = counts;
    if (!obj_values.empty()) s.obj_values = obj_values;
    if (!raw_energies.empty()) s.raw_energies = raw_energies;
    if (read_timing) s.timing = read_timing->get().extract();

    const std::uint64_t samples = num_samples;
    // A sample takes at least one bit of a column or of a check result, so
    // a record cannot describe more samples than it has bits. Refusing more
    // bounds every list sized by the sample count below by the input.
    if (samples / 8 > record_length) malformed("num_samples exceeds what the record can hold");
    // A column needs both a name and a kind; surplus entries of either list are ignored.
    const std::size_t columns = std::min(variable_names.size(), sample_types.size());

    // Each kind's bits are capped at what is stored, so the left count below never reaches past
    // the stored bytes.
    const std::uint64_t bin_bits = kept_bits(bins, saturating_product(n_bins, samples));
    const std::uint64_t spin_bits = kept_bits(spins, saturating_product(n_spins, samples));
    std::uint64_t next_bin = 0, next_spin = 0;
    std::size_t next_int = 0, next_real = 0;
    std::vector<double> values;
    for (std::size_t c = 0; c < columns; ++c) {
        const std::uint8_t code = sample_types[c];
        // A column of kind 4 has no values and adds nothing to the solution.
        if (code == 4) continue;
        const std::uint64_t left = code == 0   ? bin_bits - next_bin
                                   : code == 1 ? spin_bits - next_spin
                                   : code == 2 ? ints.size() - next_int
                                   : code == 3 ? reals.size() - next_real
                                               : 0;
        // For a kind above 4, left is 0, but this check fires first and names the kind.
        if (code > 4) malformed("column kind ", code, " is unknown");
        // Together with the cap on bits, this keeps every index below inside its list.
        if (left < samples) malformed("column ", variable_names[c], " has fewer values than samples");
        const auto n = static_cast<std::size_t>(samples);
        values.assign(n, 0.0);
        const std::string& name = variable_names[c];
        switch (code) {
        case 0:
            // Binary columns sit one after another: the k-th binary column uses bits k*samples up
            // to (k+1)*samples.
            for (std::size_t j = 0; j < n; ++j) values[j] = bit_at(bins, next_bin + j) ? 1.0 : 0.0;
            next_bin += n;
            s.add_binary(name, values);
            break;
        case 1:
            // Bit 1 is -1, as make wrote it.
            for (std::size_t j = 0; j < n; ++j) values[j] = bit_at(spins, next_spin + j) ? -1.0 : 1.0;
            next_spin += n;
            s.add_spin(name, values);
            break;
        case 2:
            for (std::size_t j = 0; j < n; ++j) values[j] = static_cast<double>(ints[next_int + j]);
            next_int += n;
            s.add_integer(name, values);
            break;
        // Only kind 3 reaches here, because 4 is skipped and kinds above 4 are refused.
        default:
            s.add_real(name, std::vector<double>(reals.begin() + static_cast<std::ptrdiff_t>(next_real),
                                                 reals.begin() + static_cast<std::ptrdiff_t>(next_real + n)));
            next_real += n;
            break;
        }
    }

    // Constraint tables without stored names get c0, c1, and so on. Bound tables fall back to the
    // variable names.
    read_results(constraints, n_constraints, samples, constraint_names, nullptr, s.constraints);
    read_results(variable_bounds, n_variable_bounds, samples, variable_bound_names, &variable_names, s.variable_bounds);
    // Refusing here means derive_feasibility only runs on lists of one entry per row.
    refuse_uneven(s);
    derive_feasibility(s, s.row_count());
    return s;
}

Bytes encode_solution(const Solution& solution) { return encode(SerSolution::make(solution)); }

Solution decode_solution_v1(ByteView bytes) {
    WireReader reader(bytes);
    return decode_solution_v1(reader);
}

Solution decode_solution_v1(WireReader& reader) {
    // After read, the reader's position is handed to extract as the record length.
    const SerSolution r = SerSolution::read(reader);
    // The reader stands at the end of the record.
    return r.extract(reader.pos());
}

}  // namespace vexa::ser
