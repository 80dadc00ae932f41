// Any bytes through the debug-form escaping, checked by
// tests/fuzz/debug_text_check.hpp.

#include "engine/error/error.hpp"
#include "tests/fuzz/debug_text_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const auto problem = vexa::fuzz::debug_text_problem(input, vexa::debug_text(input));
    vexa::fuzz::require(!problem, problem ? *problem : "");
    return 0;
}
