#pragma once
// Sizing and writing expression records (expression_record.hpp describes
// them) straight from the term stores.
//
// One `emit` lists the fields of a record, as every record's does. Each
// packed list in it is written by a walk over a store that puts the list's
// values into a sink one by one, and its length is that walk counted: one
// walk of each store, through a sink that counts, finds the lengths of all
// its lists in both forms, so choosing a form builds nothing. Which
// quadratic rows a record holds is stated once, in the walk over the rows.
// Writing runs each list's walk again and puts its values into the output as
// it goes, and the writer checks that they take the length counted: no
// record stands whole in memory, however large the expression.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

#include "engine/core/expression.hpp"
#include "engine/core/expression_ids.hpp"
#include "engine/serializer/expression_record.hpp"
#include "engine/serializer/wire.hpp"

namespace vexa::ser {

// Counts the variables of records (`num_variables`): the distinct ids that
// are not inverted binary variables, an id the environment lacks counting as
// a variable (MissingId::Variable). An id's type is looked up in its
// environment, one cache miss each on a large one; once the look-ups made
// reach a sixteenth of the variables the environment holds (about what a
// walk over them costs, read in order), or at once through `learn`, one walk
// over the environment finds its inverted binaries, and a record then costs
// its ids only, nothing at all when there are none. What it learns holds
// while the environment does not change: for one call.
class VariableCounter {
public:
    static constexpr std::uint64_t LOOKUPS_PER_WALK = 16;

    // Walks `env` now; for callers that write the whole environment anyway.
    void learn(const ArcEnv& env);
    // Whether `e`'s environment is known to hold no inverted binary.
    bool none_inverted(const Expression& e) const noexcept;
    // How many of `distinct_ids`, ids of `e`, are not inverted binaries.
    std::uint32_t count(const Expression& e, std::span<const VarId> distinct_ids);

private:
    bool knows(const Expression& e) const noexcept { return known_ && known_->same_handle(e.env()); }
    void learn(const ArcEnv& env, const Environment& locked);

    std::optional<ArcEnv> known_;
    // The inverted binaries of `known_`, ascending.
    std::vector<VarId> inverted_;
    std::uint64_t lookups_ = 0;
};

// Sizes and writes the records of one expression after another, of one
// kind, reusing its buffers. A record costs the expression's terms (the
// specified form also the ids below its largest one, which it holds), never
// the environment's size. What sizing finds of the expression last sized
// (its shape, the lengths of its lists) is kept for writing it, and that
// expression is recognised by its address: it must not change between the
// calls.
class ExpressionRecords {
public:
    struct Sizes {
        std::uint64_t specified = 0;
        std::uint64_t sparse = 0;
        // `num_variables`, kept for writing: counting it reads the
        // environment (see VariableCounter).
        std::uint32_t num_vars = 0;
    };

    explicit ExpressionRecords(RecordKind kind) : kind_(kind) {}

    // The encoded sizes of both forms; the variables counted by `counter`,
    // or by one of this object's own.
    Sizes sizes(const Expression& expression);
    Sizes sizes(const Expression& expression, VariableCounter& counter);
    // Writes the fields of the record in `form` (its key and length are the
    // caller's); `num_vars` as `sizes` found it.
    void write(WireWriter& w, const Expression& expression, ExpressionForm form, std::uint32_t num_vars);
    // The record in `form` as a reader gets it from the written bytes, for
    // inspection (writing never builds it); valid until the next call.
    const SerExpression& record(const Expression& expression, ExpressionForm form,
                                std::optional<std::uint32_t> num_vars = std::nullopt);

private:
    // What the walks that count the lists find besides their lengths: the
    // largest ids, which the dense lists reach, and the quad_size field.
    struct Shape {
        // 1 + the largest id and 1 + the largest linear id (0 when none).
        std::uint64_t dense = 0;
        std::uint64_t linear_dense = 0;
        // The quad_size field as written.
        std::uint32_t quad_size = 0;
        // The ids of the higher-order terms, repeats included.
        std::uint64_t ho_ids = 0;
    };
    // The packed lists of both forms (the linear biases are a list of each).
    // A walk over a store puts the values of all its lists into one sink,
    // each value with its list's tag, a type of its own, in the order of that
    // list: counting goes through a store once for all its lists, and the
    // writer of one list keeps no trace of the others.
    enum class List : std::uint8_t {
        Active,
        DenseBiases,
        SparseBiases,
        LinearIds,
        RowIds,
        Neighbours,
        NeighbourBiases,
        RowLengths,
        HoBiases,
        HoIds,
        HoLengths,
    };
    static constexpr std::size_t LISTS = static_cast<std::size_t>(List::HoLengths) + 1;
    template <List L>
    using Tag = std::integral_constant<List, L>;
    // What a walk over the pairs or the higher-order terms passes, written
    // or not: the rows that hold a pair (and of them, those written), or the
    // ids of the terms (repeats included); and the largest id (0 when none).
    struct Held {
        std::uint64_t count = 0;
        std::uint64_t written = 0;
        VarId largest = 0;
    };
    // The sinks of the walks: one that counts the lists of a store, one that
    // writes the list of one tag (expression_writer.cpp).
    template <class First, class Last>
    class Lengths;
    template <class Wanted>
    class Writes;
    template <class Wanted, class Walk>
    class Packed;

    // Makes `e` the expression held: finds its shape and counts its lists.
    void hold(const Expression& e);
    // Keeps the counts of the lists from `first` on.
    template <class Counts>
    void keep(List first, const Counts& counts) noexcept;
    // `num_variables` of `e`, held.
    std::uint32_t count_variables(const Expression& e, VariableCounter& counter);
    // Fills `ids_` with the distinct ids of `e` and, when that costs no more
    // than a few bytes per id held, `seen_` with their flags by id.
    void distinct_ids(const Expression& e);
    // `seen_` as the `active` flags of `e`: one byte per id below `dense`.
    void flag_ids(const Expression& e);

    // The rows a record holds (expression_writer.cpp).
    template <bool EVERY_ROW, class Pair, class Row>
    static Held for_each_written_row(const Quadratic& q, RecordKind kind, Pair&& pair, Row&& row);
    // The lists of each store, walked into `out`. The walks over the pairs
    // and the higher-order terms also say what they pass: every row that
    // holds a pair, written or not, or every id of the terms.
    template <class Out>
    std::uint64_t walk_linear(const Expression& e, Out&& out);
    template <class Out>
    Held walk_rows(const Quadratic& q, Out&& out) const;
    template <class Out>
    static Held walk_higher_order(const HigherOrder& ho, Out&& out);

    // The encoded size of the record of `e`, held, in `form`.
    std::uint64_t size(const Expression& e, ExpressionForm form, std::uint32_t num_vars);
    template <ExpressionForm FORM>
    std::uint64_t size(const Expression& e, std::uint32_t num_vars);
    // The fields of the record in FORM, to WireSizer or WireWriter: the one
    // place that says what a record holds, so that its size and bytes agree.
    template <ExpressionForm FORM, class Sink>
    void emit(Sink& sink, const Expression& e, std::uint32_t num_vars);
    // List L, with field number `tag`, of those that `walk(out)` walks.
    template <List L, class Sink, class Walk>
    void packed(Sink& sink, std::uint32_t tag, Walk& walk);

    RecordKind kind_;
    VariableCounter counter_;
    const Expression* held_ = nullptr;
    Shape shape_;
    // The bytes of each list of the expression held, as its walk counts them.
    std::array<std::uint64_t, LISTS> lengths_{};
    // Whether its walk found every row that holds a pair written.
    bool every_row_written_ = false;
    std::vector<VarId> ids_;
    std::vector<std::uint8_t> seen_;
    bool flags_ready_ = false;
    SerExpression record_;
};

}  // namespace vexa::ser
