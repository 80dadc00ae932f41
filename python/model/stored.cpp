// PyModel's stored form (encode/serialize, decode/deserialize) and its
// content hash (hash, __hash__).

#include "engine/serializer/encodables.hpp"
#include "engine/serializer/model_hash.hpp"
#include "python/args/stored.hpp"
#include "python/model/model.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

constexpr const char* ENCODE_DOC =
    "Serialize the model into a compact binary format.\n\n"
    "Parameters\n----------\n"
    "compress : bool, optional\n    Whether to compress the binary output. Default is True.\n"
    "level : int, optional\n    Compression level (0\u20139). Default is 3.\n\n"
    "Returns\n-------\n"
    "bytes\n    Encoded model representation.\n\n"
    "Raises\n------\n"
    "IOError\n    If serialization fails.";
constexpr const char* SERIALIZE_DOC = "Alias for `encode()`.\n\nSee `encode()` for full documentation.";
constexpr const char* DECODE_DOC =
    "Reconstruct a model from encoded bytes.\n\n"
    "Parameters\n----------\n"
    "data : bytes\n    Binary blob returned by `encode()`.\n\n"
    "Returns\n-------\n"
    "Model\n    Deserialized model object.\n\n"
    "Raises\n------\n"
    "DecodeError\n    If decoding fails due to corruption or incompatibility.";
constexpr const char* DESERIALIZE_DOC = "Alias for `decode()`.\n\nSee `decode()` for full documentation.";

// The bytes object is made while the model is still read-locked.
nb::bytes encode(const PyModel& self, bool compress, std::optional<int> level) {
    const auto model = self.model->read();
    return to_python_bytes(ser::encode_versioned(model.get(), compress, level));
}

// A new model with new, empty metadata, whatever class it is called on.
nb::object decode(nb::handle, const StoredData& data) {
    return make_model(reading_stored([&] { return ser::load_model(data.bytes); }));
}

std::uint64_t content_hash(const PyModel& self) { return ser::hash_model(self.model->read().get()); }

// The content hash read as a signed 64-bit value; -1 is the interpreter's
// error mark, so it becomes -2.
std::int64_t python_hash(const PyModel& self) {
    const auto value = static_cast<std::int64_t>(content_hash(self));
    return value == -1 ? -2 : value;
}

}  // namespace

void bind_model_stored(nb::class_<PyModel>& cls) {
    cls.def(method("encode", encode, CompressArg{}, LevelArg{}), ENCODE_DOC)
        .def(method("serialize", encode, CompressArg{}, LevelArg{}), SERIALIZE_DOC)
        .def(class_method("decode", decode, DataArg{}), DECODE_DOC)
        .def(class_method("deserialize", decode, DataArg{}), DESERIALIZE_DOC)
        .def(method("hash", content_hash))
        .def(method("__hash__", python_hash));
}

}  // namespace vexa::py
