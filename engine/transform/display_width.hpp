#pragma once
// Display columns of text in a terminal, from the Unicode properties that ICU
// provides: East Asian Wide and Fullwidth characters and emoji presented as
// emoji take 2 columns, combining marks and other zero-width characters 0,
// everything else 1 (East Asian Ambiguous included).

#include <cstdint>
#include <string>
#include <string_view>

namespace vexa {

// Columns of UTF-8 text; each malformed piece (as `utf8::Reader` skips it)
// counts 1.
std::int64_t display_width(std::string_view text);

// Appends spaces to `text` until it is `columns` wide; never cuts. A column
// count below the text's width (a negative one included) adds nothing.
void fill_to_width(std::string& text, std::int64_t columns);

}  // namespace vexa
