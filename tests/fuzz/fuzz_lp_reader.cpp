// Any bytes as LP text: the reader and builder fail only with engine
// errors, and what they read writes and reads back (translate_check.hpp).

#include <cstdio>

#include "tests/fuzz/fuzz_support.hpp"
#include "tests/fuzz/translate_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto failure = vexa::fuzz::check_lp(text)) {
        std::fprintf(stderr, "%s\n", failure->c_str());
        vexa::fuzz::require(false, "LP round trip");
    }
    return 0;
}
