#pragma once
// The stored record of an environment, `SerEnvironment`, in its two layouts.
//
// Both list the variables by type: ids, names aligned with the ids, and for
// integer and real variables the bound flags with the numeric bounds of the
// true flags only. Binary, inverted binary and spin bounds are not stored
// (they read back as their type's defaults), nor is the environment's id.
//
//   layout 0 (written)  also lists the inverted binary variables with their
//                       names (21, 22), the largest id + 1 (19) and the gaps
//                       between ids (20); links are rebuilt from the names
//   layout 1 (read)     stores the next id (20) and, per binary variable,
//                       whether it has an inverted partner (23) and the
//                       partner's id (21); the partner is rebuilt as "~name"
//
// Readers refuse records whose lists do not line up, repeated ids or names,
// and ids that leave no next id; every decoded environment lists its
// variables by ascending id and takes a new environment id.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/environment.hpp"
#include "engine/serializer/envelope.hpp"
#include "engine/serializer/wire.hpp"
#include "engine/serializer/wire_reader.hpp"

namespace vexa::ser {

// The ids and names of the variables of one type.
struct TypedVars {
    std::vector<std::uint32_t> ids;
    std::vector<std::string> names;
};

// The bounds of the integer or real variables, aligned with their ids.
struct StoredBounds {
    std::vector<std::uint8_t> has_lower;
    std::vector<std::uint8_t> has_upper;
    std::vector<double> lower;
    std::vector<double> upper;

    // A flag per side, and the side's value when it is a number.
    void push(const Bounds& bounds);
};

// Fields 2 to 18, alike in both layouts and in the environment record the
// model hash covers: the variable count, then ids, names and bounds by type.
struct VarsByType {
    std::uint32_t varcount = 0;
    TypedVars binary;
    TypedVars spin;
    TypedVars integer;
    TypedVars real;
    StoredBounds integer_bounds;
    StoredBounds real_bounds;

    template <class Sink>
    void emit(Sink& sink) const {
        using U32 = std::span<const std::uint32_t>;
        using Flags = std::span<const std::uint8_t>;
        sink.uint(2, varcount);
        sink.packed_varints(3, U32(binary.ids));
        sink.packed_varints(4, U32(spin.ids));
        sink.packed_varints(5, U32(integer.ids));
        sink.packed_varints(6, U32(real.ids));
        sink.repeated(7, binary.names);
        sink.repeated(8, spin.names);
        sink.repeated(9, integer.names);
        sink.repeated(10, real.names);
        sink.packed_varints(11, Flags(integer_bounds.has_lower));
        sink.packed_varints(12, Flags(integer_bounds.has_upper));
        sink.packed_doubles(13, integer_bounds.lower);
        sink.packed_doubles(14, integer_bounds.upper);
        sink.packed_varints(15, Flags(real_bounds.has_lower));
        sink.packed_varints(16, Flags(real_bounds.has_upper));
        sink.packed_doubles(17, real_bounds.lower);
        sink.packed_doubles(18, real_bounds.upper);
    }
};

struct SerEnvironment : VarsByType {
    Version layout = Version::V0;
    TypedVars inverted_binary;                     // layout 1: partner ids only, no names
    std::uint64_t variables_len = 0;               // layout 0
    std::vector<std::uint32_t> ghosts;             // layout 0
    std::optional<std::uint32_t> next_idx;         // layout 1
    std::vector<std::uint8_t> binary_is_inverted;  // layout 1

    // The record of `env` in the given layout.
    static SerEnvironment make(const Environment& env, Version layout);
    static SerEnvironment read(WireReader& reader, Version layout);
    // Reads one field of a record of this record's layout.
    void read_field(Field& f);
    Environment extract() const;

    Bytes encode_to_bytes() const { return encode(*this); }

    template <class Sink>
    void emit(Sink& sink) const {
        using U32 = std::span<const std::uint32_t>;
        using Flags = std::span<const std::uint8_t>;
        VarsByType::emit(sink);
        if (layout == Version::V0) {
            sink.uint(19, variables_len);
            sink.packed_varints(20, U32(ghosts));
            sink.packed_varints(21, U32(inverted_binary.ids));
            sink.repeated(22, inverted_binary.names);
        } else {
            sink.optional_uint(20, next_idx);
            sink.packed_varints(21, U32(inverted_binary.ids));
            sink.packed_varints(23, Flags(binary_is_inverted));
        }
    }
};

// The encoded layout-0 record of `env`.
Bytes encode_environment(const Environment& env);
// Reads a record of the given layout into a new environment.
Environment decode_environment(ByteView bytes, Version layout);
Environment decode_environment(WireReader& reader, Version layout);
// The layout-0 record nested in field `f` (of a model), read as it arrives;
// the environment is built from it once the model's other parts have read.
Pending<SerEnvironment> read_nested_environment(Field& f, std::string_view name);

}  // namespace vexa::ser
