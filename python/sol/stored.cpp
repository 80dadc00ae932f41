// PySolution's stored form: encode/serialize and decode/deserialize.

#include "engine/serializer/encodables.hpp"
#include "python/args/stored.hpp"
#include "python/sol/solution.hpp"
#include "python/utils/shell.hpp"

namespace vexa::py {
namespace {

// The serialize and deserialize aliases carry these docstrings, which point to encode and decode.
constexpr const char* SERIALIZE_DOC = "Alias for `encode()`.\n\nSee `encode()` for full documentation.";
constexpr const char* DESERIALIZE_DOC = "Alias for `decode()`.\n\nSee `decode()` for full documentation.";

// Encodes the solution under its read lock into versioned bytes, compressed when asked at the
// given level, then copies them into a Python bytes object.
nb::bytes encode(const PySolution& self, bool compress, std::optional<int> level) {
    const ser::Bytes stored = ser::encode_versioned(*self.solution->read(), compress, level);
    return to_python_bytes(stored);
}

// A new solution whatever class it is called on.
nb::object decode(nb::handle, const StoredData& data) {
    // Loading runs inside reading_stored, and the loaded solution is wrapped in a new handle of
    // its own.
    return make_solution(reading_stored([&] { return ser::load_solution(data.bytes); }));
}

}  // namespace

void bind_solution_stored(nb::class_<PySolution>& cls) {
    // One data argument is built and shared by decode and deserialize.
    const DataArg data{"data", true};
    cls.def(method("encode", encode, CompressArg{}, LevelArg{}))
        .def(method("serialize", encode, CompressArg{}, LevelArg{}), SERIALIZE_DOC)
        .def(class_method("decode", decode, data))
        .def(class_method("deserialize", decode, data), DESERIALIZE_DOC);
}

}  // namespace vexa::py
