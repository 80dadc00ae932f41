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

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/model.hpp"
#include "engine/serializer/wire.hpp"

namespace vexa::ser {

// The collection record; `Side` is Bytes when written, ByteView when read.
// The model hash uses the same record with hash encodings of the left sides.
template <class Side>
struct SerConstraintCollection {
    std::vector<Side> lhsides;
    std::vector<double> rhsides;
    std::vector<std::uint32_t> comparators;
    std::vector<std::string> names;

    template <class Sink>
    void emit(Sink& sink) const {
        sink.repeated(1, lhsides);
        sink.packed_doubles(2, rhsides);
        sink.packed_varints(3, std::span<const std::uint32_t>(comparators));
        sink.repeated(4, names);
    }
};

// The model record; `Text` is std::string when stored or read, and
// std::string_view in the record the model hash covers.
template <class Text>
struct ModelRecord {
    ByteView objective;
    ByteView constraints;
    ByteView environment;
    Text name;
    Text sense;

    template <class Sink>
    void emit(Sink& sink) const {
        sink.bytes(1, objective);
        sink.bytes(2, constraints);
        sink.bytes(3, environment);
        sink.string(4, name);
        sink.string(5, sense);
    }
};

// The stored number of a comparator.
std::uint32_t comparator_number(Comparator comparator) noexcept;

// `side` encodes a left side (the stored or the hash record).
SerConstraintCollection<Bytes> collection_record(const ConstraintCollection& collection,
                                                 Bytes (*side)(const Expression&));

Bytes encode_collection(const ConstraintCollection& collection);
ConstraintCollection decode_collection(ByteView bytes, const ArcEnv& env);

// Holds the model's environment read side while its record is built.
Bytes encode_model(const Model& model);
Model decode_model(ByteView bytes);

// The sense as stored: "Minimize"/"Min" or "Maximize"/"Max", else
// VexaModelError(Decoding, "Matching variant not found").
Sense read_sense(std::string_view text);

}  // namespace vexa::ser
