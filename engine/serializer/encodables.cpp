/*
 * Pairs a writer and readers for each stored object type. Writers first require that every
 * referenced variable id is still held, then build the record and seal it. Environments are
 * stamped version 0 and solutions version 1, while expressions, collections and models go through
 * the store_* functions. Readers open the envelopes in place, refuse versions the type does not
 * read, choose the record layout from the version found and decode through read_payload.
 */
#include "engine/serializer/encodables.hpp"

#include "engine/core/expression_ids.hpp"
#include "engine/serializer/environment_record.hpp"
#include "engine/serializer/expression_record.hpp"
#include "engine/serializer/model_record.hpp"
#include "engine/serializer/solution_record.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa::ser {

Bytes encode_versioned(const ArcEnv& env, bool compress, std::optional<int> level) {
    // The whole environment record is built in memory before sealing.
    Bytes payload = encode_environment(*env.read());
    return seal(payload, Version::V0, compress, level);
}

Bytes encode_versioned(const Expression& expression, bool compress, std::optional<int> level) {
    // Checking held ids here makes a vanished variable fail at encoding rather than produce bytes
    // that would not decode.
    require_held_ids(expression, *expression.env().read());
    return store_expression(expression, compress, level);
}

Bytes encode_versioned(const ConstraintCollection& collection, bool compress, std::optional<int> level) {
    collection.require_held_ids();
    return store_collection(collection, compress, level);
}

Bytes encode_versioned(const Model& model, bool compress, std::optional<int> level) {
    model.require_held_ids();
    return store_model(model, compress, level);
}

Bytes encode_versioned(const Solution& solution, bool compress, std::optional<int> level) {
    return seal(encode_solution(solution), Version::V1, compress, level);
}

namespace {

// Version 2 exists for models and collections only; every other object type
// refuses it as the readers of versions 0 and 1 do.
Opened open_up_to_v1(ByteView stored) {
    Opened opened = open_in_place(stored);
    // Versions above 2 already fault in open_in_place, so only version 2 needs refusing here.
    if (opened.version == Version::V2) raise_fault("unkown version");
    return opened;
}

// The layout of the expressions nested in a model or collection.
ExpressionLayout nested_layout(const Opened& opened) {
    // Only version 2 selects sparse nested expressions; versions 0, 1 and no version all read
    // layout 0.
    return opened.version == Version::V2 ? ExpressionLayout::V2 : ExpressionLayout::V0;
}

}  // namespace

Environment load_environment(ByteView stored) {
    const Opened opened = open_up_to_v1(stored);
    return read_payload(
        opened, [&](WireReader& reader) { return decode_environment(reader, opened.version.value_or(Version::V0)); });
}

Expression load_expression(ByteView stored, ArcEnv env) {
    const Opened opened = open_up_to_v1(stored);
    // Only an explicit version 1 reads layout 1; version 0 and no version read layout 0.
    const ExpressionLayout layout = opened.version == Version::V1 ? ExpressionLayout::V1 : ExpressionLayout::V0;
    return read_payload(opened, [&](WireReader& reader) { return decode_expression(reader, std::move(env), layout); });
}

ConstraintCollection load_collection(ByteView stored, const ArcEnv& env) {
    // Collections and models open directly, so version 2 is accepted for them.
    const Opened opened = open_in_place(stored);
    return read_payload(opened,
                        [&](WireReader& reader) { return decode_collection(reader, env, nested_layout(opened)); });
}

Model load_model(ByteView stored) {
    const Opened opened = open_in_place(stored);
    return read_payload(opened, [&](WireReader& reader) { return decode_model(reader, nested_layout(opened)); });
}

Solution load_solution(ByteView stored) {
    const Opened opened = open_up_to_v1(stored);
    return read_payload(opened, [&](WireReader& reader) {
        // Only an explicit version 0 takes the old decoder. An absent version compares unequal to
        // V0, so it reads layout 1 like version 1.
        return opened.version == Version::V0 ? decode_solution_v0(reader) : decode_solution_v1(reader);
    });
}

}  // namespace vexa::ser
