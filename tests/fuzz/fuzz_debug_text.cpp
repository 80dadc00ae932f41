// Any bytes through the debug-form escaping: a quoted, valid UTF-8 text
// without raw control characters, from which undoing the escapes gives the
// input back byte for byte (malformed bytes are shown as \xNN).

#include "engine/error/error.hpp"
#include "tests/fuzz/fuzz_support.hpp"

namespace {

using vexa::fuzz::encode;
using vexa::fuzz::require;


std::uint32_t hex_digit(std::uint32_t c) {
    require((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'), "hex digit");
    return c <= '9' ? c - '0' : c - 'a' + 10;
}

// The bytes a debug text (without its quotes) stands for.
std::string unescape(const std::vector<std::uint32_t>& shown) {
    std::string out;
    for (std::size_t i = 0; i < shown.size(); ++i) {
        if (shown[i] != '\\') {
            require(shown[i] != '"', "quote left unescaped");
            encode(out, shown[i]);
            continue;
        }
        require(i + 1 < shown.size(), "dangling backslash");
        switch (shown[++i]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        case '0': out += '\0'; break;
        case 'x':
            require(i + 2 < shown.size(), "truncated \\x");
            out += static_cast<char>(hex_digit(shown[i + 1]) * 16 + hex_digit(shown[i + 2]));
            i += 2;
            break;
        case 'u': {
            require(i + 1 < shown.size() && shown[i + 1] == '{', "\\u without brace");
            std::uint32_t cp = 0;
            std::size_t k = i + 2;
            for (; k < shown.size() && shown[k] != '}'; ++k) cp = cp * 16 + hex_digit(shown[k]);
            require(k < shown.size(), "unterminated \\u{");
            require(cp <= 0x10FFFF && !(cp >= 0xD800 && cp < 0xE000), "\\u{} of a code point");
            encode(out, cp);
            i = k;
            break;
        }
        default: require(false, "unknown escape");
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string output = vexa::debug_text(input);
    require(output.size() >= 2 && output.front() == '"' && output.back() == '"', "quoted");
    const auto shown = vexa::fuzz::decode_strict(std::string_view(output).substr(1, output.size() - 2));
    require(shown.has_value(), "output is valid UTF-8");
    for (std::uint32_t cp : *shown) require(!(cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0)), "raw control");
    require(unescape(*shown) == input, "the escapes give the input back");
    return 0;
}
