#include "engine/serializer/model_hash.hpp"

#include "engine/hashing/siphash.hpp"
#include "engine/serializer/environment_record.hpp"
#include "engine/serializer/expression_record.hpp"
#include "engine/serializer/model_record.hpp"

namespace vexa::ser {
namespace {

using HashEnv = VarsByType;

ModelFields hash_fields(const Model& model) {
    return ModelFields{NestedExpressions(RecordKind::Hash, &model.objective(), model.constraints()),
                       build_hash_env(model.environment()), model.name(), to_string(model.sense())};
}

// Feeds what a streaming writer drains to the hasher.
class HashDrain final : public WireDrain {
public:
    explicit HashDrain(SipHasher13& hasher) : hasher_(hasher) {}
    void take(ByteView bytes) override { hasher_.write(bytes); }

private:
    SipHasher13& hasher_;
};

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
    NestedExpressions nested(RecordKind::Hash, nullptr, collection);
    WireWriter w(nested.collection_size());
    nested.write_collection(w);
    return w.finish();
}

Bytes build_hash_model(const Model& model) {
    ModelFields fields = hash_fields(model);
    WireWriter w(fields.size());
    fields.write(w);
    return w.finish();
}

std::uint64_t hash_model(const Model& model) {
    model.require_held_ids();
    // The length goes first, so the sizes are found before the record is
    // streamed through the hasher; the record never stands whole in memory.
    ModelFields fields = hash_fields(model);
    const std::uint64_t size = fields.size();
    SipHasher13 hasher(0, 0);
    hasher.write_u64(size);
    HashDrain drain(hasher);
    WireWriter w(drain, size);
    fields.write(w);
    w.finish_stream();
    return hasher.finish();
}

}  // namespace vexa::ser
