#include "engine/transform/display_width.hpp"

#include <unicode/uchar.h>

#include "engine/error/utf8.hpp"

namespace vexa {
namespace {

constexpr UChar32 ZERO_WIDTH_JOINER = 0x200D;
constexpr UChar32 EMOJI_VARIATION_SELECTOR = 0xFE0F;

bool zero_width(UChar32 c) {
    switch (u_charType(c)) {
    case U_NON_SPACING_MARK:
    case U_ENCLOSING_MARK:
    case U_FORMAT_CHAR:
    case U_CONTROL_CHAR: return true;
    default: break;
    }
    // Medial vowels and final consonants of Hangul syllables join the
    // preceding lead consonant.
    if (c >= 0x1160 && c <= 0x11FF) return true;
    return u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT);
}

bool wide(UChar32 c) {
    auto width = static_cast<UEastAsianWidth>(u_getIntPropertyValue(c, UCHAR_EAST_ASIAN_WIDTH));
    return width == U_EA_WIDE || width == U_EA_FULLWIDTH || u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION);
}

}  // namespace

std::int64_t display_width(std::string_view text) {
    std::int64_t columns = 0;
    // Width of the emoji that the next characters may extend (0: none):
    // a variation selector widens a text-style emoji to 2, a skin-tone
    // modifier or a joined emoji adds nothing to the sequence.
    std::int64_t emoji_width = 0;
    bool joined = false;
    for (utf8::Reader reader(text); !reader.done();) {
        const utf8::Decoded decoded = reader.next();
        if (!decoded.ok()) {  // one column for each malformed piece
            columns += 1;
            emoji_width = 0;
            joined = false;
            continue;
        }
        const auto c = static_cast<UChar32>(decoded.value);
        if (emoji_width > 0) {
            if (c == EMOJI_VARIATION_SELECTOR) {
                if (emoji_width == 1) {
                    columns += 1;
                    emoji_width = 2;
                }
                continue;
            }
            if (c == ZERO_WIDTH_JOINER) {
                joined = true;
                continue;
            }
            if (u_hasBinaryProperty(c, UCHAR_EMOJI_MODIFIER)) continue;
            if (joined && u_hasBinaryProperty(c, UCHAR_EMOJI)) {
                joined = false;
                continue;
            }
        }
        joined = false;
        if (zero_width(c)) {
            emoji_width = 0;
            continue;
        }
        const std::int64_t width = wide(c) ? 2 : 1;
        columns += width;
        // Digits, '#' and '*' are emoji only in keycap sequences; they stay text.
        emoji_width = (c > 0x7F && u_hasBinaryProperty(c, UCHAR_EMOJI)) ? width : 0;
    }
    return columns;
}

void fill_to_width(std::string& text, std::int64_t columns) {
    const std::int64_t missing = columns - display_width(text);
    if (missing > 0) text.append(static_cast<std::size_t>(missing), ' ');
}

}  // namespace vexa
