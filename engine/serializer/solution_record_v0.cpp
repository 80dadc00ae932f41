// The layout-0 solution record, read only (see solution_record.hpp).

#include <algorithm>
#include <array>

#include "engine/error/error.hpp"
#include "engine/serializer/model_record.hpp"
#include "engine/serializer/solution_record.hpp"
#include "engine/serializer/timing_record.hpp"
#include "engine/unwind/decimal.hpp"

namespace vexa::ser {
namespace {

// One sample's check results; `vector` absent when the element lacks it.
struct OptBoolVec {
    // Each byte is one check's flag, and nonzero means passed. Absent differs from empty: an
    // element without a vector causes the whole result list to be dropped.
    std::optional<std::vector<std::uint8_t>> vector;
};

struct SerSolutionV0 {
    std::uint64_t num_samples = 0;
    Bytes sample_types;
    Bytes bins;
    // Spins are whole values here, not bits as in layout 1.
    std::vector<std::int32_t> spins;
    std::vector<std::int64_t> ints;
    std::vector<double> reals;
    std::vector<std::uint64_t> counts;
    std::vector<double> obj_values;
    std::vector<std::uint8_t> has_obj_value;
    std::vector<double> raw_energies;
    std::vector<std::uint8_t> has_raw_energy;
    std::optional<std::uint64_t> best_sample_idx;
    std::optional<Pending<SerTiming>> timing;
    std::vector<std::string> variable_names;
    std::vector<OptBoolVec> constraints;
    std::vector<OptBoolVec> variable_bounds;
    std::optional<std::string> sense;
};

void read_element(Field& f, std::string_view name, std::vector<OptBoolVec>& out) {
    // The element is added before its content is read, so every occurrence of the field counts as
    // one sample, even one with no vector.
    OptBoolVec& element = out.emplace_back();
    f.message(name, "OptBoolVec", [&](Field& g) {
        if (g.tag != 1) return g.skip();
        // A repeated `vector` merges into the one already read.
        if (!element.vector) element.vector.emplace();
        g.message("vector", "BoolVec", [&](Field& h) {
            if (h.tag == 1)
                h.append_flags("values", *element.vector);
            else
                h.skip();
        });
    });
}

SerSolutionV0 read(WireReader& reader) {
    SerSolutionV0 r;
    decode_record([&] {
        reader.read("SerSolution", [&](Field& f) {
            switch (f.tag) {
            case 1: r.num_samples = f.uint64("num_samples"); break;
            // Read so that a malformed value still fails, then discarded.
            case 2: f.uint32("sample_len"); break;
            case 3: f.bytes("sample_types", r.sample_types); break;
            case 4: f.bytes("bins", r.bins); break;
            case 5: f.append("spins", r.spins); break;
            case 6: f.append("ints", r.ints); break;
            case 7: f.append("reals", r.reals); break;
            case 8: f.append("counts", r.counts); break;
            case 9: f.append("obj_values", r.obj_values); break;
            case 10: f.append_flags("has_obj_value", r.has_obj_value); break;
            case 11: f.append("raw_energies", r.raw_energies); break;
            case 12: f.append_flags("has_raw_energy", r.has_raw_energy); break;
            case 13: r.best_sample_idx = f.uint64("best_sample_idx"); break;
            case 14: r.timing = read_nested_timing(f, "timing"); break;
            case 15: f.append("variable_names", r.variable_names); break;
            case 16: read_element(f, "constraints", r.constraints); break;
            case 17: read_element(f, "variable_bounds", r.variable_bounds); break;
            case 18: r.sense = f.string("sense"); break;
            default: f.skip();
            }
        });
    });
    return r;
}

// The value lists of the four kinds, sample after sample.
struct KindLists {
    const SerSolutionV0& r;
    // Code 4 never reaches here, because callers skip it, so the default covers only reals.
    std::size_t size(std::uint8_t code) const {
        switch (code) {
        case 0: return r.bins.size();
        case 1: return r.spins.size();
        case 2: return r.ints.size();
        default: return r.reals.size();
        }
    }
    double at(std::uint8_t code, std::size_t i) const {
        switch (code) {
        // Layout 0 keeps one byte per binary value, not packed bits.
        case 0: return static_cast<double>(r.bins[i]);
        case 1: return static_cast<double>(r.spins[i]);
        case 2: return static_cast<double>(r.ints[i]);
        default: return r.reals[i];
        }
    }
};

void read_columns(const SerSolutionV0& r, Solution& s) {
    const std::uint64_t samples = r.num_samples;
    // With zero samples no column is built, even a named one.
    if (samples == 0) return;
    const std::size_t pairs = std::min(r.variable_names.size(), r.sample_types.size());
    std::array<std::uint64_t, 4> columns{};
    for (std::size_t c = 0; c < pairs; ++c) {
        const std::uint8_t code = r.sample_types[c];
        // Every kind is checked before any value is read.
        if (code > 4) malformed("column kind ", code, " is unknown");
        if (code < 4) ++columns[code];
    }
    // Each kind's list holds one value per sample and column of that kind:
    // anything else would give columns of unequal length.
    const KindLists lists{r};
    for (std::uint8_t code = 0; code < 4; ++code) {
        std::uint64_t expected;
        // For example, 2 spin columns over 5 samples need exactly 10 spins. A kind with no columns
        // is not checked, and its list goes unused.
        if (columns[code] != 0 &&
            (__builtin_mul_overflow(columns[code], samples, &expected) || expected != lists.size(code)))
            malformed("the values of one kind are not one per sample and column");
    }
    std::array<std::size_t, 4> next{};
    std::vector<double> values;
    for (std::size_t c = 0; c < pairs; ++c) {
        const std::uint8_t code = r.sample_types[c];
        if (code == 4) continue;
        // Values are sample-major. With 2 integer columns and 3 samples, the list is a0 b0 a1 b1
        // a2 b2, and the second column reads indices 1, 3 and 5.
        const auto stride = static_cast<std::size_t>(columns[code]);
        const auto n = static_cast<std::size_t>(samples);
        values.resize(n);
        for (std::size_t j = 0; j < n; ++j) values[j] = lists.at(code, j * stride + next[code]);
        ++next[code];
        const std::string& name = r.variable_names[c];
        switch (code) {
        case 0: s.add_binary(name, values); break;
        case 1: s.add_spin(name, values); break;
        case 2: s.add_integer(name, values); break;
        default: s.add_real(name, values); break;
        }
    }
}

bool all_present(const std::vector<OptBoolVec>& elements) {
    return std::all_of(elements.begin(), elements.end(), [](const OptBoolVec& e) { return e.vector.has_value(); });
}

// Gives every name its entry in `out`, in order, then appends each element's
// flags to the entries of the names at the same positions (as many as both
// have).
void append_results(const std::vector<OptBoolVec>& elements, const std::vector<std::string>& names,
                    NamedMap<Flags>& out) {
    // Names get their entries first, so each one appears even when no element has flags for it.
    std::vector<std::size_t> position(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        out.get_or_insert(names[i]);
        position[i] = *out.position(names[i]);
    }
    for (const OptBoolVec& element : elements) {
        // Callers pass only lists where all_present holds, which this dereference needs.
        const std::vector<std::uint8_t>& values = *element.vector;
        // Flags past the names are dropped. A shorter flag list leaves later entries short, and
        // refuse_uneven then refuses them.
        const std::size_t n = std::min(values.size(), names.size());
        for (std::size_t i = 0; i < n; ++i) out.at(position[i]).value.push_back(values[i] != 0);
    }
}

}  // namespace

Solution decode_solution_v0(ByteView bytes) {
    WireReader reader(bytes);
    return decode_solution_v0(reader);
}

Solution decode_solution_v0(WireReader& reader) {
    SerSolutionV0 r = read(reader);
    // Min is only a starting value; the stored or inferred sense replaces it below.
    Solution s = Solution::with_sense(Sense::Min);
    read_columns(r, s);
    // The row count comes only from the columns just built.
    const std::size_t rows = s.num_rows();
    s.counts = r.counts;
    auto none_false = [](const std::vector<std::uint8_t>& flags) {
        return std::none_of(flags.begin(), flags.end(), [](std::uint8_t f) { return f == 0; });
    };
    // A list without values and without flags is one the writer had none
    // of; taken as present only where it fits, with no rows.
    auto stored = [&](const std::vector<double>& values, const std::vector<std::uint8_t>& flags) {
        // With zero rows, two empty lists count as stored (an empty list). With rows, they count
        // as absent.
        const bool unwritten = values.empty() && flags.empty() && s.row_count() != 0;
        // A single zero presence flag drops the whole list.
        return none_false(flags) && !unwritten;
    };
    if (stored(r.raw_energies, r.has_raw_energy)) s.raw_energies = r.raw_energies;
    if (stored(r.obj_values, r.has_obj_value)) s.obj_values = r.obj_values;

    // One element per sample: more would give results no sample holds.
    if (r.constraints.size() > rows || r.variable_bounds.size() > rows) malformed("more check results than samples");
    // If any element lacks its vector, no constraint results are kept.
    if (!r.constraints.empty() && all_present(r.constraints)) {
        // The number of generated names comes from the first element alone.
        const std::size_t m = r.constraints.front().vector->size();
        std::vector<std::string> names;
        names.reserve(m);
        for (std::size_t i = 0; i < m; ++i) names.push_back(result_name(i));
        // The first element holds a flag for every name: all get their entry.
        append_results(r.constraints, names, s.constraints);
    }
    // Bound results are named by the variable names, in order.
    if (!r.variable_bounds.empty() && all_present(r.variable_bounds))
        append_results(r.variable_bounds, r.variable_names, s.variable_bounds);
    refuse_uneven(s);
    derive_feasibility(s, rows);
    if (r.timing) s.timing = r.timing->get().extract();

    if (r.sense) {
        s.sense = read_sense(*r.sense);
    } else if (r.best_sample_idx && s.obj_values && s.feasible) {
        const std::vector<double>& obj = *s.obj_values;
        const std::uint64_t best = *r.best_sample_idx;
        if (best >= obj.size()) malformed("best_sample_idx is not the index of a sample");
        const double best_value = obj[static_cast<std::size_t>(best)];
        const std::size_t n = std::min(obj.size(), s.feasible->size());
        for (std::size_t j = 0; j < n; ++j)
            if ((*s.feasible)[j] && !(obj[j] >= best_value)) s.sense = Sense::Max;
    }
    return s;
}

}  // namespace vexa::ser
