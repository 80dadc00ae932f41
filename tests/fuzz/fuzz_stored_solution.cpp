// Arbitrary bytes read as a stored solution (see stored_checks.hpp).

#include "tests/fuzz/fuzz_support.hpp"
#include "tests/fuzz/stored_checks.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const vexa::fuzz::Problem problem = vexa::fuzz::check_solution(vexa::ser::ByteView(data, size));
    vexa::fuzz::require(!problem, problem ? *problem : "");
    return 0;
}
