// Arbitrary bytes read as a stored environment (see stored_checks.hpp).

#include "tests/fuzz/stored_driver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    return vexa::fuzz::run_stored_check(data, size,
                                        [](vexa::ser::ByteView input) { return vexa::fuzz::check_environment(input); });
}
