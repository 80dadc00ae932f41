#include "engine/translate/lp_tokenizer.hpp"

#include "engine/error/error.hpp"
#include "engine/error/utf8.hpp"
#include "engine/translate/text.hpp"

namespace vexa::lp {

using text::fail;

namespace {

using Kind = LpToken::Kind;

bool digit_or_point(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// The end of the number starting at `i`: a run of digits and points, then an
// exponent when one follows directly ("1e-5").
std::size_t number_end(std::string_view text, std::size_t i) {
    while (i < text.size() && digit_or_point(text[i])) ++i;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        std::size_t k = i + 1;
        if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
        if (k < text.size() && text[k] >= '0' && text[k] <= '9') {
            while (k < text.size() && text[k] >= '0' && text[k] <= '9') ++k;
            return k;
        }
    }
    return i;
}

std::size_t skip_white_space(std::string_view text, std::size_t i) {
    while (i < text.size()) {
        const utf8::Decoded c = text::code_point_at(text, i);
        if (!utf8::is_white_space(c.value)) break;
        i += c.length;
    }
    return i;
}

void push(std::vector<LpToken>& out, Kind kind) { out.push_back(LpToken{kind, 0.0, {}}); }

}  // namespace

std::vector<LpToken> tokenize(std::string_view text) {
    text::require_utf8(text);
    std::vector<LpToken> out;
    // A bracketed part runs to the next "]". Brackets do not nest: a "[" inside
    // one opens a part that runs to the end of the enclosing part's text, so
    // every open part closes at the same place and one counter tracks them.
    std::size_t end = text.size();
    bool in_bracket = false;
    bool halved = false;
    std::size_t resume = 0;       // where tokenizing goes on after the part
    std::size_t nested_open = 0;  // "[" met inside the part
    std::size_t i = 0;
    for (;;) {
        if (i >= end) {
            if (!in_bracket) break;
            for (; nested_open > 0; --nested_open) push(out, Kind::CloseParen);
            push(out, Kind::CloseParen);
            if (halved) push(out, Kind::CloseParen);
            in_bracket = false;
            end = text.size();
            i = resume;
            continue;
        }
        const char c = text[i];
        switch (c) {
            case ' ': ++i; continue;
            case '(': push(out, Kind::OpenParen); ++i; continue;
            case ')':
            case ']': push(out, Kind::CloseParen); ++i; continue;
            case '*': push(out, Kind::Times); ++i; continue;
            case '+': push(out, Kind::Plus); ++i; continue;
            case '-': push(out, Kind::Minus); ++i; continue;
            case '^': push(out, Kind::Caret); ++i; continue;
            case '[':
                if (in_bracket) {
                    push(out, Kind::OpenParen);
                    ++nested_open;
                    ++i;
                    continue;
                } else {
                    const std::size_t close = std::min(text.find(']', i + 1), text.size());
                    halved = false;
                    resume = close < text.size() ? close + 1 : close;
                    if (close < text.size()) {
                        std::size_t k = skip_white_space(text, close + 1);
                        if (k < text.size() && text[k] == '/') {
                            k = skip_white_space(text, k + 1);
                            if (k < text.size() && text[k] == '2') {
                                halved = true;
                                resume = k + 1;
                            }
                        }
                    }
                    push(out, Kind::OpenParen);
                    if (halved) {
                        out.push_back(LpToken{Kind::Number, 0.5, {}});
                        push(out, Kind::Times);
                        push(out, Kind::OpenParen);
                    }
                    in_bracket = true;
                    nested_open = 0;
                    end = close;
                    ++i;
                    continue;
                }
            default: break;
        }
        if (digit_or_point(c)) {
            const std::size_t stop = std::min(number_end(text, i), end);
            const std::string_view run = text.substr(i, stop - i);
            const auto value = text::parse_decimal(run);
            if (!value) fail("Invalid number: " + std::string(run));
            out.push_back(LpToken{Kind::Number, *value, {}});
            i = stop;
            continue;
        }
        const utf8::Decoded first = text::code_point_at(text, i);
        const bool starts_identifier =
            first.value < 0x80 ? text::is_alphabetic(first.value) : first.value >= 0xAA && text::is_alphabetic(first.value);
        if (!starts_identifier) fail("Unexpected character: " + std::string(text.substr(i, first.length)));
        std::size_t stop = i + first.length;
        while (stop < end) {
            const utf8::Decoded next = text::code_point_at(text, stop);
            if (next.value != '_' && !text::is_alphanumeric(next.value)) break;
            stop += next.length;
        }
        out.push_back(LpToken{Kind::Identifier, 0.0, std::string(text.substr(i, stop - i))});
        i = stop;
    }
    return out;
}

}  // namespace vexa::lp
