// Any 8 bytes as a double, checked by tests/fuzz/number_text_check.hpp.

#include <cstring>

#include "tests/fuzz/fuzz_support.hpp"
#include "tests/fuzz/number_text_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Only inputs of exactly eight bytes are tried, so every input length maps to one double or to
    // none.
    if (size != 8) return 0;
    double value = 0.0;
    // The raw bits become the double, so NaN payloads, infinities, signed zeros and subnormals all
    // arise.
    std::memcpy(&value, data, 8);
    const auto problem = vexa::fuzz::number_text_problem(value);
    vexa::fuzz::require(!problem, problem ? *problem : "");
    return 0;
}
