#pragma once
// The 64-bit content hash of a model.
//
// The model is written as a tree of records made for hashing only, then the
// encoded `HashModel` is hashed with SipHash-1-3 under the all-zero key,
// preceded by its length as 8 little-endian bytes. The same content and
// variable ids give the same hash in every process; the environment's own id
// does not enter it. Higher-order terms enter in their store's order.
//
//   HashModel   1 objective (HashExpr), 2 constraints (HashConstr),
//               3 environment (HashEnv), 4 name, 5 sense
//   HashConstr  the stored collection record with HashExpr left sides
//
// Past the threshold of `choose_form`, over all the HashExpr records of the
// model together, every HashExpr takes the sparse form described in
// model_record.hpp; the hash is then that of the record so changed.
//   HashEnv     2 varcount, 3-6 positions of the binary, spin, integer and
//               real variables in id order, 7-10 their names, 11-18 the
//               integer and real bound flags and values (as stored records)

#include <cstdint>

#include "engine/core/model.hpp"
#include "engine/serializer/wire.hpp"

namespace vexa::ser {

// A model that names a variable its environment no longer holds has no
// hash: VariableNotExisting (the id).
std::uint64_t hash_model(const Model& model);

Bytes build_hash_model(const Model& model);
Bytes build_hash_env(const ArcEnv& env);
Bytes build_hash_constr(const ConstraintCollection& collection);

}  // namespace vexa::ser
