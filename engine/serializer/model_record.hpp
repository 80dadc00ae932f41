#pragma once
// The stored records of a constraint collection and of a model (one layout
// each, read whatever version the envelope names).
//
//   SerConstraintCollection  1 lhsides (each an encoded layout-0 expression
//                            record), 2 rhsides, 3 comparators (Le 0, Eq 1,
//                            Ge 2), 4 names; one entry per constraint in
//                            insertion order, read up to the shortest list
//   SerModel                 1 objective, 2 constraints, 3 environment (the
//                            bare encodings of their records), 4 name,
//                            5 sense ("Minimize" or "Maximize")
//
// A model is read into a new environment; a collection into the environment
// its caller gives.
//
// Format note: sparse nested expressions (envelope version 2).
//
// A layout-0 expression record keeps `active` and `linear` dense by variable
// id, so a model of n constraints over n variables would cost about 9 bytes
// per id below each constraint's largest one: n^2 in all. Past the threshold
// of `choose_form` (expression_record.hpp), taken over all the expression
// records a model or collection nests together, both records are written
// with every nested expression (the objective and each element of `lhsides`)
// in the sparse form of the layout-1 expression record, and the envelope
// names version 2:
//
//   tag  field                      in the sparse form
//   1    num_variables              as in layout 0
//   2    active                     left out
//   3    offset                     as in layout 0
//   4    linear_values              the biases of the linear terms, one per
//                                   term in ascending id order (a 0.0 bias
//                                   included), packed doubles
//   5-13 quadratic and higher order as in layout 0
//   14   linear_indices             the ids of those terms, packed uint32
//   19   is_new                     true (key bytes 98 01, value 01)
//
// Every other field of SerModel and SerConstraintCollection, and the nested
// environment record, are exactly as in version 0. A reader that knows only
// versions 0 and 1 stops at version 2 with "unkown version" rather than
// reading the sparse records as layout 0; ours reads the nested records of a
// version-2 model or collection as layout 1, whose reader takes both forms.
// Below the threshold nothing changes: version 0 and layout-0 records, byte
// for byte. A standalone expression past the threshold needs no new form: it
// is stored as the layout-1 record in the same sparse form, version 1.
//
// The model hash (model_hash.hpp) follows the same rule over the hash
// records: past the threshold each HashExpr is replaced by the same sparse
// form (no `active`, tags 4 and 14 the linear pairs, is_new true), its
// `quad_size` and rows staying those of HashExpr.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/serializer/envelope.hpp"
#include "engine/serializer/expression_record.hpp"
#include "engine/serializer/expression_writer.hpp"
#include "engine/serializer/wire.hpp"
#include "engine/serializer/wire_reader.hpp"

namespace vexa::ser {

// The stored number of a comparator.
std::uint32_t comparator_number(Comparator comparator) noexcept;

// The expression records a model or collection nests (stored or hash ones):
// the form that the threshold rule picks for all of them together, and each
// record's encoded size, all known before anything is written. Writing then
// goes through one expression's terms at a time.
class NestedExpressions {
public:
    // `objective` is null for a collection on its own.
    NestedExpressions(RecordKind kind, const Expression* objective, const ConstraintCollection& constraints);

    ExpressionForm form() const noexcept { return form_; }
    std::uint64_t objective_size() const noexcept { return objective_ ? sizes_.front() : 0; }
    // The encoded collection record (SerConstraintCollection or HashConstr).
    std::uint64_t collection_size() const noexcept { return collection_size_; }

    void write_objective(WireWriter& w, std::uint32_t tag);
    void write_collection(WireWriter& w);

private:
    // The objective keeps its counts from sizing to writing; the left sides
    // are counted again one at a time.
    ExpressionRecords objective_records_;
    ExpressionRecords records_;
    VariableCounter counter_;
    const Expression* objective_;
    const ConstraintCollection& constraints_;
    ExpressionForm form_ = ExpressionForm::Specified;
    // The objective's (when there is one), then each left side's.
    std::vector<std::uint64_t> sizes_;
    std::vector<std::uint32_t> num_vars_;
    // Of each constraint, as stored.
    std::vector<double> rhs_;
    std::vector<std::uint8_t> comparators_;
    std::uint64_t collection_size_ = 0;
};

// A model record, stored or hash: its nested expressions, the encoded
// environment record and the two texts.
struct ModelFields {
    NestedExpressions nested;
    Bytes environment;
    std::string_view name;
    std::string_view sense;

    std::uint64_t size() const;
    void write(WireWriter& w);
};

// The version a collection or model record is stamped with in `form`.
Version version_of_form(ExpressionForm form) noexcept;

// The record in the form the threshold rule picks.
Bytes encode_collection(const ConstraintCollection& collection);
// The stored bytes: sizes first, then the record streamed into the envelopes.
Bytes store_collection(const ConstraintCollection& collection, bool compress, std::optional<int> level);
// `nested` is the layout of the nested expression records: V0 for versions
// 0 and 1, V2 for version 2 (layout 1, refusing ids past 32 bits).
ConstraintCollection decode_collection(ByteView bytes, const ArcEnv& env,
                                       ExpressionLayout nested = ExpressionLayout::V0);
ConstraintCollection decode_collection(WireReader& reader, const ArcEnv& env, ExpressionLayout nested);

// Holds the model's environment read side while its record is built.
Bytes encode_model(const Model& model);
Bytes store_model(const Model& model, bool compress, std::optional<int> level);
Model decode_model(ByteView bytes, ExpressionLayout nested = ExpressionLayout::V0);
Model decode_model(WireReader& reader, ExpressionLayout nested);

// The sense as stored: "Minimize"/"Min" or "Maximize"/"Max", else
// VexaModelError(Decoding, "Matching variant not found").
Sense read_sense(std::string_view text);

}  // namespace vexa::ser
