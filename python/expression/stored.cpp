// PyExpression's stored form: encode/serialize and decode/deserialize.

#include "engine/serializer/encodables.hpp"
#include "python/args/stored.hpp"
#include "python/expression/bindings.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

// Binds encode and serialize as two names for one function, and decode and deserialize likewise,
// each with its own docstring. Encoding reads the content and passes it to ser::encode_versioned
// with the compress flag and optional level, then converts the result to Python bytes. Decoding
// first resolves the environment, which is either given directly or stored as bytes. It then loads
// the expression from the data bytes into that environment inside reading_stored and wraps it as a
// new expression.
constexpr const char* ENCODE_DOC =
    "Serialize the expression into a compact binary format.\n\n"
    "Parameters\n----------\n"
    "compress : bool, optional\n    Whether to compress the data. Default is True.\n"
    "level : int, optional\n    Compression level (0\u20139). Default is 3.\n\n"
    "Returns\n-------\n"
    "bytes\n    Encoded representation of the expression.\n\n"
    "Raises\n------\n"
    "IOError\n    If serialization fails.";
constexpr const char* SERIALIZE_DOC = "Alias for `encode()`.\n\nSee `encode()` for full documentation.";
constexpr const char* DECODE_DOC =
    "Reconstruct an expression from encoded bytes.\n\n"
    "Parameters\n----------\n"
    "data : bytes\n    Binary blob returned by `encode()`.\n\n"
    "Returns\n-------\n"
    "Expression\n    Deserialized expression object.\n\n"
    "Raises\n------\n"
    "DecodeError\n    If decoding fails due to corruption or incompatibility.";
constexpr const char* DESERIALIZE_DOC = "Alias for `decode()`.\n\nSee `decode()` for full documentation.";

// An unset level is passed on to encode_versioned as an empty optional.
nb::bytes encode(const PyExpression& self, bool compress, std::optional<int> level) {
    const ser::Bytes stored =
        self.content.read([&](const Expression& e) { return ser::encode_versioned(e, compress, level); });
    return to_python_bytes(stored);
}

// The environment is read (when given as bytes) before the expression.
nb::object decode(nb::handle, const StoredData& data, std::variant<ArcEnv, StoredData>& env) {
    // A failure while resolving stored environment bytes therefore surfaces before the expression
    // bytes are loaded.
    ArcEnv target = environment_of(env);
    return make_expression(reading_stored([&] { return ser::load_expression(data.bytes, std::move(target)); }));
}

}  // namespace

void bind_expression_stored(ExpressionClass& cls) {
    // decode ignores its first parameter, the class, so decode and deserialize build their result
    // with make_expression whatever class they are called on.
    cls.def(method("encode", encode, CompressArg{}, LevelArg{}), ENCODE_DOC)
        .def(method("serialize", encode, CompressArg{}, LevelArg{}), SERIALIZE_DOC)
        .def(class_method("decode", decode, DataArg{}, DecodeEnvArg{}), DECODE_DOC)
        .def(class_method("deserialize", decode, DataArg{}, DecodeEnvArg{}), DESERIALIZE_DOC);
}

}  // namespace vexa::py
