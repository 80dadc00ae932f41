// Arbitrary bytes read as a stored model (see stored_checks.hpp).

#include "tests/fuzz/fuzz_support.hpp"
#include "tests/fuzz/stored_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vexa::ser::ByteView input(data, size);
    // Three variables of one environment, for the readers that take one.
    static const vexa::ArcEnv env = [] {
        vexa::ArcEnv made = vexa::ArcEnv::make_default();
        made.insert("a", vexa::Vtype::Binary);
        made.insert("b", vexa::Vtype::Integer);
        made.insert("c", vexa::Vtype::Real);
        return made;
    }();
    (void)env;
    const vexa::fuzz::Problem problem = vexa::fuzz::check_model(input);
    vexa::fuzz::require(!problem, problem ? *problem : "");
    return 0;
}
