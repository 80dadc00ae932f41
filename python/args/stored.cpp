/*
 * Converts the arguments of the stored-form members: the compress flag, the compression level, the
 * data bytes and the decode environment. Each conversion runs inside convert_argument under the
 * parameter's name. Bytes are read in place: StoredData keeps a reference to the bytes object
 * beside a view of its buffer. DecodeEnvArg tries an environment object first and bytes second.
 * environment_of later turns the bytes form into a new environment.
 */
#include "python/args/stored.hpp"

#include "engine/serializer/encodables.hpp"
#include "python/args/fallback.hpp"
#include "python/args/sequence.hpp"
#include "python/args/union.hpp"
#include "python/environment/environment.hpp"

namespace vexa::py {
namespace {

StoredData extract_bytes(nb::handle object) {
    if (!PyBytes_Check(object.ptr())) raise_cast_error(object, "bytes");
    const auto* data = reinterpret_cast<const std::uint8_t*>(PyBytes_AS_STRING(object.ptr()));
    // The borrowed owner keeps the buffer alive for as long as the view is used.
    return StoredData{nb::borrow(object),
                      ser::ByteView(data, static_cast<std::size_t>(PyBytes_GET_SIZE(object.ptr())))};
}

}  // namespace

bool CompressArg::operator()(nb::handle object) const {
    // An invalid handle means the argument was omitted, so the default True applies.
    if (!object.is_valid()) return true;
    if (object.is_none()) return false;
    return convert_argument(name, [&] { return extract_bool(object); });
}

std::optional<int> LevelArg::operator()(nb::handle object) const {
    // The omitted case gives 3. None gives nullopt, leaving the choice of level to the envelope.
    if (!object.is_valid()) return 3;
    if (object.is_none()) return std::nullopt;
    return convert_argument(name, [&] {
        nb::object index = nb::steal(PyNumber_Index(object.ptr()));
        if (!index.is_valid()) throw nb::python_error();
        int overflow = 0;
        const long long value = PyLong_AsLongLongAndOverflow(index.ptr(), &overflow);
        if (value == -1 && PyErr_Occurred()) throw nb::python_error();
        // For example, 2147483648 exceeds INT32_MAX and raises OverflowError. So does any value
        // beyond long long, through the overflow flag.
        if (overflow != 0 || value < INT32_MIN || value > INT32_MAX)
            raise(PyExc_OverflowError, "out of range integral type conversion attempted");
        return static_cast<int>(value);
    });
}

StoredData DataArg::operator()(nb::handle object) const {
    return convert_argument(name, [&] {
        if (solution_wording && !PyBytes_Check(object.ptr()))
            raise(PyExc_TypeError, "'" + type_qualname(object) + "' object cannot be converted to 'PyBytes'");
        return extract_bytes(object);
    });
}

std::variant<ArcEnv, StoredData> DecodeEnvArg::operator()(nb::handle object) const {
    return convert_argument(name, [&]() -> std::variant<ArcEnv, StoredData> {
        // Each failed attempt is recorded at its variant index. If both attempts fail,
        // failure.raise() throws one TypeError listing both.
        UnionFailure failure("DecodeEnvData", {"Env", "Bytes"});
        try {
            return extract_arg<PyEnvironment>(object);
        } catch (nb::python_error& error) {
            failure.record(0, error);
        }
        try {
            return extract_bytes(object);
        } catch (nb::python_error& error) {
            failure.record(1, error);
        }
        failure.raise();
    });
}

ArcEnv environment_of(std::variant<ArcEnv, StoredData>& env) {
    if (ArcEnv* given = std::get_if<ArcEnv>(&env)) return *given;
    // Bytes are decoded through reading_stored, so a decompression failure surfaces as OSError.
    return ArcEnv(reading_stored([&] { return ser::load_environment(std::get<StoredData>(env).bytes); }));
}

nb::bytes to_python_bytes(const ser::Bytes& bytes) { return nb::bytes(bytes.data(), bytes.size()); }

}  // namespace vexa::py
