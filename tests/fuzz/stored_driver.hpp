#pragma once
// The body of the stored_* drivers: one check of stored_checks.hpp on the
// input, the run stopped on any problem it finds.

#include <cstddef>
#include <cstdint>

#include "tests/fuzz/fuzz_support.hpp"
#include "tests/fuzz/stored_checks.hpp"

namespace vexa::fuzz {

// Three variables of one environment, for the readers that take one.
inline const ArcEnv& reader_env() {
    static const ArcEnv env = [] {
        ArcEnv made = ArcEnv::make_default();
        made.insert("a", Vtype::Binary);
        made.insert("b", Vtype::Integer);
        made.insert("c", Vtype::Real);
        return made;
    }();
    return env;
}

template <class Check>
int run_stored_check(const std::uint8_t* data, std::size_t size, Check&& check) {
    const Problem problem = check(ser::ByteView(data, size));
    require(!problem, problem ? *problem : "");
    return 0;
}

}  // namespace vexa::fuzz
