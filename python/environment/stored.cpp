// PyEnvironment's stored form: encode/serialize and decode/deserialize.

#include "engine/serializer/encodables.hpp"
#include "python/args/stored.hpp"
#include "python/environment/environment.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

constexpr const char* ENCODE_DOC =
    "Serialize the environment into a compact binary format.\n\n"
    "This is the preferred method for persisting an environment's state.\n\n"
    "Parameters\n----------\n"
    "compress : bool, optional\n    Whether to compress the binary output. Default is `True`.\n"
    "level : int, optional\n    Compression level (e.g., from 0 to 9). Default is `3`.\n\n"
    "Returns\n-------\n"
    "bytes\n    Encoded binary representation of the environment.\n\n"
    "Raises\n------\n"
    "IOError\n    If serialization fails.";
constexpr const char* SERIALIZE_DOC = "Alias for `encode()`.\n\nSee `encode()` for full usage details.";
constexpr const char* DECODE_DOC =
    "Reconstruct an expression from a previously encoded binary blob.\n\n"
    "Parameters\n----------\n"
    "data : bytes\n    The binary data returned from `Environment.encode()`.\n\n"
    "Returns\n-------\n"
    "Expression\n    The reconstructed symbolic expression.\n\n"
    "Raises\n------\n"
    "DecodeError\n    If decoding fails due to corruption or incompatibility.";
constexpr const char* DESERIALIZE_DOC = "Alias for `decode()`.\n\nSee `decode()` for full usage details.";

// The environment is passed straight to the encoder, which also handles the compression options.
nb::bytes encode(const PyEnvironment& self, bool compress, std::optional<int> level) {
    return to_python_bytes(ser::encode_versioned(self.env, compress, level));
}

// The class it is called on is not used: the result is a PyEnvironment.
nb::object decode(nb::handle, const StoredData& data) {
    // The loaded data is wrapped in a new ArcEnv, which is not made active; any failure while
    // loading goes through reading_stored.
    return make_environment(ArcEnv(reading_stored([&] { return ser::load_environment(data.bytes); })));
}

}  // namespace

// encode and serialize are bound to the same function, and so are decode and deserialize; each
// pair differs only in its docstring.
void bind_environment_stored(nb::class_<PyEnvironment>& cls) {
    cls.def(method("encode", encode, CompressArg{}, LevelArg{}), ENCODE_DOC)
        .def(method("serialize", encode, CompressArg{}, LevelArg{}), SERIALIZE_DOC)
        .def(class_method("decode", decode, DataArg{}), DECODE_DOC)
        .def(class_method("deserialize", decode, DataArg{}), DESERIALIZE_DOC);
}

}  // namespace vexa::py
