#pragma once
// Sizing and writing expression records (expression_record.hpp describes
// them) straight from the term stores.
//
// One walk of each store counts what both forms of a record need: the bytes
// of every id and length list, the largest ids, the rows written. One `emit`
// lists the fields of a record, as every record's does. Run through
// WireSizer, it takes each list's length from these counts and walks no
// values, so choosing a form builds nothing. Run through WireWriter, it walks
// the stores again, once per field, and puts each value into the output as
// it goes: no record stands whole in memory, however large the expression.

#include <cstdint>
#include <optional>
#include <span>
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
// the environment's size. The counts of the expression last sized are kept
// for writing it, and that expression is recognised by its address: it must
// not change between the calls.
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
    // What the record of an expression holds, by field.
    struct Counts {
        std::uint32_t num_vars = 0;
        // 1 + the largest id and 1 + the largest linear id (0 when none).
        std::uint64_t dense = 0;
        std::uint64_t linear_dense = 0;
        std::uint64_t linear_terms = 0;
        std::uint64_t linear_id_bytes = 0;
        // The quad_size and ho_size fields as written.
        std::uint32_t quad_size = 0;
        std::uint32_t ho_size = 0;
        // The quadratic rows written and the packed bytes of their lists.
        std::uint64_t row_id_bytes = 0;
        std::uint64_t neighbours = 0;
        std::uint64_t neighbour_id_bytes = 0;
        std::uint64_t row_len_bytes = 0;
        std::uint64_t ho_terms = 0;
        std::uint64_t ho_ids = 0;
        std::uint64_t ho_id_bytes = 0;
        std::uint64_t ho_len_bytes = 0;
    };

    // Fills `counts_` and `skipped_rows_` for `e`; the variables are counted
    // when `counter` is given.
    void count(const Expression& e, VariableCounter* counter);
    // Fills `ids_` with the distinct ids of `e` and, when that costs no more
    // than a few bytes per id held, `seen_` with their flags by id.
    void distinct_ids(const Expression& e);
    // `seen_` as the `active` flags of `e`: one byte per id below `dense`.
    void flag_ids(const Expression& e);

    // The encoded size of the record of `e` in `form`, from `counts_`.
    std::uint64_t size(const Expression& e, ExpressionForm form);
    // The fields of the record, to WireSizer or WireWriter: the one place
    // that says what a record holds, so that its size and bytes agree.
    template <class Sink>
    void emit(Sink& sink, const Expression& e, ExpressionForm form, std::uint32_t num_vars);
    template <class Sink>
    void emit_linear(Sink& sink, const Expression& e, ExpressionForm form) const;
    template <class Sink>
    void emit_rows(Sink& sink, const Quadratic& q) const;
    template <class Sink>
    void emit_higher_order(Sink& sink, const HigherOrder& ho) const;

    RecordKind kind_;
    VariableCounter counter_;
    const Expression* held_ = nullptr;
    Counts counts_;
    // Rows of the stored kind whose biases are all zero: counted, never
    // written. Ascending, almost always empty.
    std::vector<VarId> skipped_rows_;
    std::vector<VarId> ids_;
    std::vector<std::uint8_t> seen_;
    bool flags_ready_ = false;
    SerExpression record_;
};

}  // namespace vexa::ser
