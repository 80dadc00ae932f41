// PyConstraintCollection's stored form: encode/serialize and decode/deserialize.

#include "engine/serializer/encodables.hpp"
#include "python/args/stored.hpp"
#include "python/constraint/collection.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

constexpr const char* ENCODE_DOC =
    "Serialize the constraint collection to a binary blob.\n\n"
    "Parameters\n----------\n"
    "compress : bool, optional\n    Whether to compress the result. Default is True.\n"
    "level : int, optional\n    Compression level (0\u20133). Default is 3.\n\n"
    "Returns\n-------\n"
    "bytes\n    Encoded representation of the constraints.\n\n"
    "Raises\n------\n"
    "IOError\n    If serialization fails.";
constexpr const char* SERIALIZE_DOC = "Alias for `encode()`.\n\nSee `encode()` for details.";
constexpr const char* DECODE_DOC =
    "Deserialize an expression from binary constraint data.\n\n"
    "Parameters\n----------\n"
    "data : bytes\n    Encoded blob from `encode()`.\n\n"
    "Returns\n-------\n"
    "Expression\n    Expression reconstructed from the constraint context.\n\n"
    "Raises\n------\n"
    "DecodeError\n    If decoding fails due to corruption or incompatibility.";
constexpr const char* DESERIALIZE_DOC = "Alias for `decode()`.\n\nSee `decode()` for usage.";

// A model's constraints view encodes the model's current constraints.
nb::bytes encode(const PyConstraintCollection& self, bool compress, std::optional<int> level) {
    // The encoding runs inside the read callback, so the lock is held for the whole encoding; for
    // a model view, that lock is the model's.
    const ser::Bytes stored =
        self.content.read([&](const ConstraintCollection& c) { return ser::encode_versioned(c, compress, level); });
    return to_python_bytes(stored);
}

// The environment is read (when given as bytes) before the constraints; the
// result is a collection of its own.
nb::object decode(nb::handle, const StoredData& data, std::variant<ArcEnv, StoredData>& env) {
    // The environment is resolved first, so an environment that fails to load fails before the
    // constraint bytes are read.
    const ArcEnv target = environment_of(env);
    // The class argument is ignored, and the result is always a new collection of its own, with no
    // link to any model.
    return make_collection(reading_stored([&] { return ser::load_collection(data.bytes, target); }));
}

}  // namespace

// encode and serialize are bound to the same function, and so are decode and deserialize; each
// pair differs only in its docstring.
void bind_collection_stored(nb::class_<PyConstraintCollection>& cls) {
    cls.def(method("encode", encode, CompressArg{}, LevelArg{}), ENCODE_DOC)
        .def(method("serialize", encode, CompressArg{}, LevelArg{}), SERIALIZE_DOC)
        .def(class_method("decode", decode, DataArg{}, DecodeEnvArg{}), DECODE_DOC)
        .def(class_method("deserialize", decode, DataArg{}, DecodeEnvArg{}), DESERIALIZE_DOC);
}

}  // namespace vexa::py
