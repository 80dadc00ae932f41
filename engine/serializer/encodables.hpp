#pragma once
// The entry points of the stored form, one pair per object type.
//
// Writing: `encode_versioned` builds the object's record, encodes it and
// seals it in the envelopes, with the layout version its type stamps.
// Reading: `load_*` opens the envelopes in place (`open_in_place`,
// envelope.hpp), then picks the record layout by the version found:
//
//     object        no version   version 0   version 1
//     Expression    layout 0     layout 0    layout 1
//     Environment   layout 0     layout 0    layout 1
//     Solution      layout 1     layout 0    layout 1
//     Model, ConstraintCollection: their one layout whatever the version;
//         version 2 (theirs only) marks sparse nested expressions
//
// A model, collection or expression whose layout-0 expression records would
// be large is written with sparse ones (the rule: `choose_form`): a model or
// collection as version 2, an expression as its layout-1 record, version 1.
//
// Decoders throw VexaModelError for bad records and DecompressionError for
// compressed data that does not decompress. Compressed data is read as it is
// decompressed, a piece at a time: what a read holds is the object it builds,
// one piece, and the bytes that have arrived of a list, bytes or text field
// whose end has not (wire_reader.hpp). A payload that stops reading as a
// record is refused as soon as the bytes where it goes wrong arrive, or the
// end of such a field that holds them, whatever it would go on to expand to.

#include <optional>

#include "engine/core/model.hpp"
#include "engine/core/solution.hpp"
#include "engine/serializer/envelope.hpp"

namespace vexa::ser {

// An expression, collection or model that names a variable its environment
// no longer holds fails with VariableNotExisting (the id): the bytes would
// not decode.

// Holds the environment's read side while its record is built.
Bytes encode_versioned(const ArcEnv& env, bool compress, std::optional<int> level);
// The caller holds the read side of the object that owns the expression.
Bytes encode_versioned(const Expression& expression, bool compress, std::optional<int> level);

// The caller holds the read side of the object that owns the collection.
Bytes encode_versioned(const ConstraintCollection& collection, bool compress, std::optional<int> level);
// The caller holds the model's read side; the environment's is taken here.
Bytes encode_versioned(const Model& model, bool compress, std::optional<int> level);
// Stamped with version 1.
Bytes encode_versioned(const Solution& solution, bool compress, std::optional<int> level);

Environment load_environment(ByteView stored);
Expression load_expression(ByteView stored, ArcEnv env);
ConstraintCollection load_collection(ByteView stored, const ArcEnv& env);
Model load_model(ByteView stored);
Solution load_solution(ByteView stored);

}  // namespace vexa::ser
