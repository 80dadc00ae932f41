#include "engine/types/number_text.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

#include "engine/unwind/fault.hpp"

namespace vexa {

void append_number(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
        return;
    }
    if (std::isinf(value)) {
        out += value < 0 ? "-inf" : "inf";
        return;
    }
    // Scientific form without a precision gives the shortest round-trip digits:
    // "-d.ddde+XX". fixed form would print 1e23 as 99999999999999991611392.
    char buffer[64];
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    check(ec == std::errc(), "number formatting failed");
    const char* p = buffer;
    if (*p == '-') {
        out += '-';
        ++p;
    }
    std::string digits;
    const char* e = p;
    while (e < end && *e != 'e') {
        if (*e != '.') digits += *e;
        ++e;
    }
    check(e < end, "number formatting lost its exponent");
    int exponent = 0;
    auto [exp_end, exp_ec] = std::from_chars(*(e + 1) == '+' ? e + 2 : e + 1, end, exponent);
    check(exp_ec == std::errc() && exp_end == end, "number formatting gave a bad exponent");
    if (digits == "0") {
        out += '0';
        return;
    }
    // The value is 0.DIGITS * 10^(exponent + 1); `point` is where the decimal
    // point falls relative to the start of the digits.
    const int point = exponent + 1;
    const int count = static_cast<int>(digits.size());
    if (point <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-point), '0');
        out += digits;
    } else if (point >= count) {
        out += digits;
        out.append(static_cast<std::size_t>(point - count), '0');
    } else {
        out.append(digits, 0, static_cast<std::size_t>(point));
        out += '.';
        out.append(digits, static_cast<std::size_t>(point), std::string::npos);
    }
}

std::string number_text(double value) {
    std::string out;
    append_number(out, value);
    return out;
}

}  // namespace vexa
