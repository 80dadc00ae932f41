#pragma once
// The arguments and results of the stored-form members (`encode`/`serialize`,
// `decode`/`deserialize`) that every stored class shares.
//
//   compress   omitted or True: compress; False or None: do not
//   level      omitted: 3; None: zstd's default through the envelope's
//              default; else a signed 32-bit int (OverflowError unwrapped)
//   data       a bytes object (or subclass), read in place

#include <optional>
#include <variant>

#include "engine/core/arc_env.hpp"
#include "engine/serializer/envelope.hpp"
#include "python/args/arg_error.hpp"
#include "python/utils/nb.hpp"

namespace vexa::py {

struct CompressArg {
    const char* name = "compress";
    static constexpr const char* default_text = "True";
    bool operator()(nb::handle object) const;
};

struct LevelArg {
    const char* name = "level";
    static constexpr const char* default_text = "3";
    std::optional<int> operator()(nb::handle object) const;
};

// A bytes object kept alive with its contents' view.
struct StoredData {
    nb::object owner;
    ser::ByteView bytes;
};

struct DataArg {
    const char* name = "data";
    // The class a refusal names: "'{}' object cannot be cast as 'bytes'", or
    // for solutions "'{}' object cannot be converted to 'PyBytes'".
    bool solution_wording = false;
    StoredData operator()(nb::handle object) const;
};

// The `env` of `decode(data, env)`: an environment object, else the bytes of
// a stored environment (read into a new environment).
struct DecodeEnvArg {
    const char* name = "env";
    std::variant<ArcEnv, StoredData> operator()(nb::handle object) const;
};

// The environment `env` stands for; stored bytes become a new environment.
ArcEnv environment_of(std::variant<ArcEnv, StoredData>& env);

// Runs a read of stored bytes: compressed data that does not decompress
// raises OSError with zstd's message, not a VexaModelError.
template <class Read>
decltype(auto) reading_stored(Read&& read) {
    try {
        return std::forward<Read>(read)();
    } catch (const ser::DecompressionError& error) {
        raise(PyExc_OSError, error.what());
    }
}

nb::bytes to_python_bytes(const ser::Bytes& bytes);

}  // namespace vexa::py
