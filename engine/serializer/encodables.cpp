#include "engine/serializer/encodables.hpp"

#include "engine/serializer/environment_record.hpp"
#include "engine/serializer/expression_record.hpp"
#include "engine/serializer/model_record.hpp"
#include "engine/serializer/solution_record.hpp"

namespace vexa::ser {

Bytes encode_versioned(const ArcEnv& env, bool compress, std::optional<int> level) {
    Bytes payload = encode_environment(*env.read());
    return seal(payload, Version::V0, compress, level);
}

Bytes encode_versioned(const Expression& expression, bool compress, std::optional<int> level) {
    return seal(encode_expression(expression), Version::V0, compress, level);
}

Bytes encode_versioned(const ConstraintCollection& collection, bool compress, std::optional<int> level) {
    return seal(encode_collection(collection), Version::V0, compress, level);
}

Bytes encode_versioned(const Model& model, bool compress, std::optional<int> level) {
    return seal(encode_model(model), Version::V0, compress, level);
}

Bytes encode_versioned(const Solution& solution, bool compress, std::optional<int> level) {
    return seal(encode_solution(solution), Version::V1, compress, level);
}

Environment load_environment(ByteView stored) {
    const Opened opened = open_in_place(stored);
    return decode_environment(opened.payload, opened.version.value_or(Version::V0));
}

Expression load_expression(ByteView stored, ArcEnv env) {
    const Opened opened = open_in_place(stored);
    return decode_expression(opened.payload, std::move(env),
                             opened.version == Version::V1 ? ExpressionLayout::V1 : ExpressionLayout::V0);
}

ConstraintCollection load_collection(ByteView stored, const ArcEnv& env) {
    return decode_collection(open_in_place(stored).payload, env);
}

Model load_model(ByteView stored) { return decode_model(open_in_place(stored).payload); }

Solution load_solution(ByteView stored) {
    const Opened opened = open_in_place(stored);
    return opened.version == Version::V0 ? decode_solution_v0(opened.payload) : decode_solution_v1(opened.payload);
}

}  // namespace vexa::ser
