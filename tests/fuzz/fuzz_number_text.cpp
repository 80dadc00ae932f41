// Any 8 bytes as a double: its text has no exponent and reads back bit for bit.

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

#include "engine/core/debug_text.hpp"
#include "engine/types/number_text.hpp"
#include "tests/fuzz/fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using vexa::fuzz::require;
    if (size != 8) return 0;
    double value = 0.0;
    std::memcpy(&value, data, 8);
    const std::string text = vexa::number_text(value);
    if (std::isnan(value)) {
        require(text == "NaN", "NaN text");
        return 0;
    }
    if (std::isinf(value)) {
        require(text == (value > 0 ? "inf" : "-inf"), "infinity text");
        return 0;
    }
    require(text.find_first_not_of("-0123456789.") == std::string::npos, "only digits, sign and point");
    double back = 0.0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), back);
    require(ec == std::errc() && end == text.data() + text.size(), "text parses whole");
    require(std::bit_cast<std::uint64_t>(back) == std::bit_cast<std::uint64_t>(value), "text reads back exactly");
    std::string debug;
    vexa::append_debug_number(debug, value);
    require(debug.find('.') != std::string::npos, "debug form has a point");
    return 0;
}
