#pragma once
// The number form used by every printer: the shortest decimal digits that read
// back as the same double, laid out positionally (never with an exponent).
// NaN prints "NaN", infinities "inf" and "-inf", negative zero "-0".

#include <string>

namespace vexa {

void append_number(std::string& out, double value);
std::string number_text(double value);

}  // namespace vexa
