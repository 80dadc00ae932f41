#pragma once
// The stored records of a solution.
//
// Layout 1 (written): names, column kinds (one byte each: 0 binary, 1 spin,
// 2 integer, 3 real, 4 none) and values column after column, binary and spin
// values as bits (spin -1 is bit 1), the counts, objective values and raw
// energies, the timing record, the sense, and the constraint and bound check
// results as bit tables of one row per sample. Feasibility is not stored; the
// reader derives it from the check results.
//
// Layout 0 (read only): values sample after sample, one element each, the
// check results as one optional list of flags per sample (constraints named
// "c0", "c1", ...), presence flags for the objective values and raw energies,
// and an optional sense, inferred from the best sample's index when absent.
//
// Readers refuse, as decoding errors, records that would read past a list or
// describe more samples than their bytes can hold: a column kind above 4, a
// column with too few values, and in layout 0 ragged value lists, result
// lists for more samples than there are and a best sample out of range. They
// also refuse every record whose per-row lists disagree with its rows (the
// counts, energies, objective values or check results of other lengths),
// since every operation on a solution relies on one entry per row.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "engine/core/solution.hpp"
#include "engine/error/error.hpp"
#include "engine/unwind/decimal.hpp"
#include "engine/serializer/timing_record.hpp"
#include "engine/serializer/wire.hpp"
#include "engine/serializer/wire_reader.hpp"

namespace vexa::ser {

struct SerSolution {
    std::uint64_t num_samples = 0;
    std::vector<std::string> variable_names;
    std::string sense;
    // As written; a reader keeps the record as parsed where it arrived, or
    // its failure, in `read_timing`.
    std::optional<Bytes> timing;
    std::optional<Pending<SerTiming>> read_timing;
    Bytes sample_types;
    Bytes bins;
    std::uint64_t n_bins = 0;
    Bytes spins;
    std::uint64_t n_spins = 0;
    std::vector<std::int64_t> ints;
    std::vector<double> reals;
    std::vector<std::uint64_t> counts;
    std::vector<double> obj_values;
    std::vector<double> raw_energies;
    Bytes constraints;
    std::uint64_t n_constraints = 0;
    std::vector<std::string> constraint_names;
    Bytes variable_bounds;
    std::uint64_t n_variable_bounds = 0;
    std::vector<std::string> variable_bound_names;

    static SerSolution make(const Solution& solution);
    static SerSolution read(WireReader& reader);
    // `record_length`: the size of the bytes parsed, which bounds the number
    // of samples a record may claim.
    Solution extract(std::size_t record_length) const;

    template <class Sink>
    void emit(Sink& sink) const {
        sink.uint(1, num_samples);
        sink.repeated(2, variable_names);
        sink.string(3, sense);
        sink.optional_bytes(4, timing);
        sink.bytes(5, sample_types);
        sink.bytes(6, bins);
        sink.uint(7, n_bins);
        sink.bytes(8, spins);
        sink.uint(9, n_spins);
        sink.packed_varints(10, std::span<const std::int64_t>(ints));
        sink.packed_doubles(11, reals);
        sink.packed_varints(12, std::span<const std::uint64_t>(counts));
        sink.packed_doubles(13, obj_values);
        sink.packed_doubles(14, raw_energies);
        sink.bytes(17, constraints);
        sink.uint(18, n_constraints);
        sink.bytes(19, variable_bounds);
        sink.uint(20, n_variable_bounds);
        sink.repeated(21, constraint_names);
        sink.repeated(22, variable_bound_names);
    }
};

Bytes encode_solution(const Solution& solution);
Solution decode_solution_v1(ByteView bytes);
Solution decode_solution_v1(WireReader& reader);
Solution decode_solution_v0(ByteView bytes);
Solution decode_solution_v0(WireReader& reader);

// Shared by both layouts. The name "c{i}" of the i-th unnamed constraint
// result.
std::string result_name(std::uint64_t i);

// A malformed solution record: VexaModelError(Decoding) "SerSolution: "
// followed by the pieces (texts and integers).
template <class... Pieces>
[[noreturn]] void malformed(const Pieces&... pieces) {
    std::string text = "SerSolution: ";
    auto add = [&text](const auto& piece) {
        if constexpr (std::is_integral_v<std::decay_t<decltype(piece)>>)
            append_decimal(text, piece);
        else
            text += piece;
    };
    (add(pieces), ...);
    throw VexaModelError(ErrorKind::Decoding, std::move(text));
}

// Folds every check result into a feasibility list
// of `rows` entries; absent when there are no check results.
void derive_feasibility(Solution& solution, std::size_t rows);

// Refuses a read solution one of whose per-row lists does not hold one entry
// per row, naming the first such list ("SerSolution: counts has 11 entries
// for 12 samples").
void refuse_uneven(const Solution& solution);

}  // namespace vexa::ser
