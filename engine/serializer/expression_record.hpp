#pragma once
// The stored record of an expression, `SerExpression`, in its two layouts,
// and the expression's hash record `HashExpr`, which shares its fields.
//
// Tags 1 to 13 (`ExpressionTag`) mean the same in all three forms. Layout 0
// keeps the linear biases dense, indexed by id, and `active` marks the ids
// whose bias is restored. Layout 1 adds linear_indices and is_new: with
// is_new set the linear terms are the sparse pairs (linear_indices[i],
// linear[i]); without it, it reads as layout 0. The hash record is layout 0
// with `linear` as long as `active`, `quad_size` that length, and every
// quadratic row that holds a pair.
//
// Models, collections and expressions whose layout-0 records would be large
// store their expressions in the sparse form of layout 1 instead (the rule is
// `choose_form`; the format is described in model_record.hpp).
//
// Records hold variable ids only. Reading refuses an id that the environment
// does not hold; writing counts an id that the environment lacks as a
// variable of its own (it is not an inverted binary one), so nothing is read
// out of bounds.

#include <cstdint>
#include <memory>
#include <optional>
#include <type_traits>
#include <vector>

#include "engine/core/expression.hpp"
#include "engine/serializer/envelope.hpp"
#include "engine/serializer/wire.hpp"
#include "engine/serializer/wire_reader.hpp"

namespace vexa::ser {

// The field numbers, named once for the readers and writers of every form.
struct ExpressionTag {
    static constexpr std::uint32_t NUM_VARIABLES = 1;
    static constexpr std::uint32_t ACTIVE = 2;
    static constexpr std::uint32_t OFFSET = 3;
    // `linear_values` in layout 1.
    static constexpr std::uint32_t LINEAR = 4;
    static constexpr std::uint32_t QUAD_SIZE = 5;
    static constexpr std::uint32_t QUAD_NEIGHBORHOOD_INDICES = 6;
    static constexpr std::uint32_t QUAD_NEIGHBORHOODS = 7;
    static constexpr std::uint32_t QUAD_NEIGHBORHOODS_VALUES = 8;
    static constexpr std::uint32_t QUAD_NEIGHBORHOODS_LEN = 9;
    static constexpr std::uint32_t HO_SIZE = 10;
    static constexpr std::uint32_t HO_VALUES = 11;
    static constexpr std::uint32_t HO_INDICES = 12;
    static constexpr std::uint32_t HO_LENS = 13;
    // Layout 1 only; 15 to 18 are not used.
    static constexpr std::uint32_t LINEAR_INDICES = 14;
    static constexpr std::uint32_t IS_NEW = 19;
};

// V2 is layout 1 as version-2 models and collections nest it: a variable id
// past 32 bits is refused there, not cut to its low 32 bits (layouts 0 and 1
// keep the low bits, as every uint32 of the wire format).
enum class ExpressionLayout : std::uint8_t { V0, V1, V2 };

// The record an expression becomes: the stored one or the hash one.
enum class RecordKind : std::uint8_t { Stored, Hash };
// The specified record (layout 0 or the hash record, linear biases and
// `active` dense by id) or the sparse one (layout 1 with is_new set, no
// `active`, linear terms as id and bias pairs).
enum class ExpressionForm : std::uint8_t { Specified, Sparse };

// The threshold rule, over the encoded sizes of all the expression records an
// object nests (or its one record): the specified form when those records
// take at most SMALL_RECORDS bytes, or at most four times the bytes of their
// sparse form; else the sparse form. So a stored record or hash never
// outgrows four times the sparse size plus SMALL_RECORDS.
inline constexpr std::uint64_t SMALL_RECORDS = std::uint64_t{1} << 20;
ExpressionForm choose_form(std::uint64_t specified, std::uint64_t sparse) noexcept;

// The terms of an expression as a record gives them, before they are given
// an environment: a model's expressions arrive ahead of the environment that
// its record stores after them.
struct ExpressionTerms {
    struct Higher {
        std::optional<Quadratic> quadratic;
        std::optional<HigherOrder> higher_order;
    };
    double offset = 0.0;
    Linear linear;
    // Only for a record that holds quadratic or higher-order terms.
    std::unique_ptr<Higher> higher;
    // At least the largest id of the terms, known before they have an
    // environment: checking them against it then needs no walk over them.
    VarId largest_id = 0;

    // The expression in `env`. VexaModelError(Decoding) naming the first id
    // that `env` does not hold (never held, or removed since): such a term
    // would read as another variable or as nothing, and printing it would
    // fault.
    Expression into(ArcEnv env) &&;
};
// A collection's left sides wait as terms in a growing list: moved, not
// copied, as it grows.
static_assert(std::is_nothrow_move_constructible_v<ExpressionTerms>);

struct SerExpression {
    bool is_new = false;
    std::uint32_t num_variables = 0;
    std::vector<std::uint8_t> active;
    double offset = 0.0;
    std::vector<double> linear;
    std::vector<std::uint32_t> linear_indices;
    std::uint32_t quad_size = 0;
    std::vector<std::uint32_t> quad_neighborhood_indices;
    std::vector<std::uint32_t> quad_neighborhoods;
    std::vector<double> quad_neighborhoods_values;
    std::vector<std::uint32_t> quad_neighborhoods_len;
    std::uint32_t ho_size = 0;
    std::vector<double> ho_values;
    std::vector<std::uint32_t> ho_indices;
    std::vector<std::uint32_t> ho_lens;

    // The records as a reader gets them from the written bytes (writing goes
    // straight from the term stores, expression_writer.hpp).
    // The layout-0 record (dense linear biases).
    static SerExpression v0(const Expression& expression);
    // The layout-1 record (sparse linear pairs, is_new set).
    static SerExpression v1(const Expression& expression);
    // The hash record.
    static SerExpression hash_record(const Expression& expression);

    // Parses a record; VexaModelError(Decoding) naming SerExpression and the
    // field. Layout 0 skips tags 14 and 19.
    static SerExpression parse(ByteView bytes, ExpressionLayout layout);
    // The same into `r`, whose lists keep their room between records.
    static void parse_into(SerExpression& r, ByteView bytes, ExpressionLayout layout);
    // The same from what `reader` can read.
    static void read_into(SerExpression& r, WireReader& reader, ExpressionLayout layout);
    // Every number 0 and every list empty, the lists' room kept.
    void clear() noexcept;
    // The terms of the expression. VexaModelError(Decoding) for lists whose
    // lengths would read past their ends, or a term without variables.
    ExpressionTerms terms() const;
    // The same into `e`, returning what is malformed instead (null when
    // nothing is): a nested record's failure waits for its turn.
    const char* fill_terms(ExpressionTerms& e) const;

    Bytes encode_to_bytes() const { return encode(*this); }

    template <class Sink>
    void emit(Sink& sink) const {
        using T = ExpressionTag;
        sink.uint(T::NUM_VARIABLES, num_variables);
        sink.packed_varints(T::ACTIVE, std::span<const std::uint8_t>(active));
        sink.dbl(T::OFFSET, offset);
        sink.packed_doubles(T::LINEAR, linear);
        sink.uint(T::QUAD_SIZE, quad_size);
        sink.packed_varints(T::QUAD_NEIGHBORHOOD_INDICES, std::span<const std::uint32_t>(quad_neighborhood_indices));
        sink.packed_varints(T::QUAD_NEIGHBORHOODS, std::span<const std::uint32_t>(quad_neighborhoods));
        sink.packed_doubles(T::QUAD_NEIGHBORHOODS_VALUES, quad_neighborhoods_values);
        sink.packed_varints(T::QUAD_NEIGHBORHOODS_LEN, std::span<const std::uint32_t>(quad_neighborhoods_len));
        sink.uint(T::HO_SIZE, ho_size);
        sink.packed_doubles(T::HO_VALUES, ho_values);
        sink.packed_varints(T::HO_INDICES, std::span<const std::uint32_t>(ho_indices));
        sink.packed_varints(T::HO_LENS, std::span<const std::uint32_t>(ho_lens));
        sink.packed_varints(T::LINEAR_INDICES, std::span<const std::uint32_t>(linear_indices));
        sink.boolean(T::IS_NEW, is_new);
    }
};

// The encoded layout-0 record of `expression`.
Bytes encode_expression(const Expression& expression);
// The stored bytes of a standalone expression: its layout-0 record under
// version 0 or, past the threshold, its layout-1 record under version 1,
// written straight into the envelopes.
Bytes store_expression(const Expression& expression, bool compress, std::optional<int> level);
// Reads a record of either layout into `env`; VexaModelError(Decoding)
// naming the first id that `env` does not hold.
Expression decode_expression(ByteView bytes, ArcEnv env, ExpressionLayout layout);
Expression decode_expression(WireReader& reader, ArcEnv env, ExpressionLayout layout);
// The terms of the record nested in field `f` (of a model or collection),
// built as it arrives through `scratch`, whose lists keep their room from one
// record to the next; or the error that reading it gives.
Pending<ExpressionTerms> read_nested_expression(Field& f, std::string_view name, ExpressionLayout layout,
                                                SerExpression& scratch);
// The encoded hash record of `expression`.
Bytes build_hash_expr(const Expression& expression);

}  // namespace vexa::ser
