#include "engine/serializer/encodables.hpp"

#include "engine/serializer/environment_record.hpp"
#include "engine/serializer/expression_record.hpp"

namespace vexa::ser {

Bytes encode_versioned(const ArcEnv& env, bool compress, std::optional<int> level) {
    Bytes payload = encode_environment(*env.read());
    return seal(std::move(payload), Version::V0, compress, level);
}

Bytes encode_versioned(const Expression& expression, bool compress, std::optional<int> level) {
    return seal(encode_expression(expression), Version::V0, compress, level);
}

Environment decode_environment(const Versioned& versioned) {
    return decode_environment(versioned.payload, versioned.version.value_or(Version::V0));
}

Expression decode_expression(const Versioned& versioned, ArcEnv env) {
    const ExpressionLayout layout =
        versioned.version == Version::V1 ? ExpressionLayout::V1 : ExpressionLayout::V0;
    return decode_expression(versioned.payload, std::move(env), layout);
}

Environment load_environment(ByteView stored) { return decode_environment(open(stored)); }

Expression load_expression(ByteView stored, ArcEnv env) { return decode_expression(open(stored), std::move(env)); }

}  // namespace vexa::ser
