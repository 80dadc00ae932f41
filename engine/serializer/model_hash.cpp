#include "engine/serializer/model_hash.hpp"

#include "engine/hashing/siphash.hpp"
#include "engine/serializer/environment_record.hpp"
#include "engine/serializer/expression_record.hpp"
#include "engine/serializer/model_record.hpp"

namespace vexa::ser {
namespace {

using HashEnv = VarsByType;
using HashModel = ModelRecord<std::string_view>;

}  // namespace

Bytes build_hash_env(const ArcEnv& env) {
    HashEnv r;
    const auto locked = env.read();
    // Positions count in id order, which is the entries' order: ids are
    // handed out ascending, and decoded environments are restored in it.
    std::uint32_t position = 0;
    const Environment::Entry* previous = nullptr;
    for (const Environment::Entry& entry : locked->entries()) {
        check(previous == nullptr || previous->id < entry.id, "environment entries out of id order");
        previous = &entry;
        const Variable& var = entry.variable;
        auto push = [&](TypedVars& out) {
            out.ids.push_back(position);
            out.names.push_back(var.name.str());
        };
        switch (var.vtype) {
        case Vtype::Binary: push(r.binary); break;
        case Vtype::InvertedBinary: break;
        case Vtype::Spin: push(r.spin); break;
        case Vtype::Integer:
            push(r.integer);
            r.integer_bounds.push(var.bounds);
            break;
        case Vtype::Real:
            push(r.real);
            r.real_bounds.push(var.bounds);
            break;
        }
        ++position;
    }
    r.varcount = position;
    return encode(r);
}

Bytes build_hash_constr(const ConstraintCollection& collection) {
    return encode(collection_record(collection, build_hash_expr));
}

Bytes build_hash_model(const Model& model) {
    const Bytes objective = build_hash_expr(model.objective());
    const Bytes constraints = build_hash_constr(model.constraints());
    const Bytes environment = build_hash_env(model.environment());
    return encode(HashModel{objective, constraints, environment, model.name(), to_string(model.sense())});
}

std::uint64_t hash_model(const Model& model) {
    const Bytes encoding = build_hash_model(model);
    SipHasher13 hasher(0, 0);
    hasher.write_u64(encoding.size());
    hasher.write(encoding);
    return hasher.finish();
}

}  // namespace vexa::ser
