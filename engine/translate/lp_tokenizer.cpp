#include "engine/translate/lp_tokenizer.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <utility>

#include "engine/error/error.hpp"
#include "engine/error/utf8.hpp"
#include "engine/translate/text.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa::lp {

using text::fail_at;

void LineMap::append(const LineMap& other, std::size_t shift) {
    for (const auto& [offset, line] : other.starts_) starts_.emplace_back(offset + shift, line);
}

LpTokens::~LpTokens() { std::free(data_); }

void LpTokens::shrink_to_fit() {
    if (size_ != 0 && size_ < capacity_) resize_room(size_);
}

LpTokens LpTokens::copy() const {
    LpTokens tokens;
    if (size_ == 0) return tokens;
    tokens.resize_room(size_);
    std::memcpy(tokens.data_, data_, size_ * sizeof(LpToken));
    tokens.size_ = size_;
    return tokens;
}

// realloc, like malloc, creates the tokens that its room holds.
void LpTokens::resize_room(std::size_t capacity) {
    if (capacity > PTRDIFF_MAX / sizeof(LpToken)) throw std::bad_alloc();
    void* room = std::realloc(data_, capacity * sizeof(LpToken));
    if (room == nullptr) throw std::bad_alloc();
    data_ = static_cast<LpToken*>(room);
    capacity_ = capacity;
}

std::size_t LineMap::line_at(std::size_t offset) const {
    const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset,
                                        [](std::size_t at, const auto& start) { return at < start.first; });
    return after == starts_.begin() ? 0 : std::prev(after)->second;
}

LineMap::Cursor::Cursor(const LineMap& map, std::size_t from)
    : map_(map),
      next_(static_cast<std::size_t>(
          std::upper_bound(map.starts_.begin(), map.starts_.end(), from,
                           [](std::size_t at, const auto& start) { return at < start.first; }) -
          map.starts_.begin())) {
    settle();
}

std::size_t LineMap::Cursor::advance(std::size_t offset) {
    while (next_ < map_.starts_.size() && map_.starts_[next_].first <= offset) ++next_;
    settle();
    return line_;
}

void LineMap::Cursor::settle() {
    line_ = next_ == 0 ? 0 : map_.starts_[next_ - 1].second;
    next_offset_ = next_ < map_.starts_.size() ? map_.starts_[next_].first : SIZE_MAX;
}

namespace {

using Kind = LpToken::Kind;

bool digit_or_point(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// Tokens of an expression whose list is handed over rather than copied.
constexpr std::size_t LONG_EXPRESSION = std::size_t{1} << 14;
// Bytes of a text that is counted before it is read (tokens_at_least), and
// the bytes a word takes on average in a text that is not given room.
constexpr std::size_t LONG_TEXT = std::size_t{1} << 14;
constexpr std::size_t LONG_WORD = 16;

// Sixteen bytes of text. A comparison gives all ones in the lanes where it
// holds, so subtracting it counts them.
using Lanes = unsigned char __attribute__((vector_size(16)));

Lanes splat(char c) {
    Lanes lanes{};
    for (std::size_t k = 0; k < sizeof(Lanes); ++k) lanes[k] = static_cast<unsigned char>(c);
    return lanes;
}

Lanes lanes_at(const char* at) {
    Lanes lanes;
    std::memcpy(&lanes, at, sizeof lanes);
    return lanes;
}

// The tokens `text` makes when laid out as writers lay it out, blanks
// between its tokens or a sign glued to the number or name it precedes:
// a word after a blank starts a token, and one that starts with a sign
// followed by more starts two. A "/" adds two: a halved bracket's "[" and
// "]" make four tokens more than their words, while the "/" and the "2"
// after it make none, and one more for each side glued to its neighbour
// ("]/2" is one word). Other layouts count otherwise: a word that holds more
// tokens ("x+y", "3x") makes more than it counts, and white space other than
// a blank, standing between blanks (around the "/" of a halving, say),
// counts as a word that makes none. The list grows past the count when a
// text makes more; a count above its tokens only makes the last step
// shorter. Counted sixteen bytes at a time, each lane up to 255 a round, it
// costs a small part of reading the text.
std::size_t tokens_at_least(std::string_view text) {
    constexpr std::size_t WIDTH = sizeof(Lanes);
    constexpr std::size_t ROUND = 255 * WIDTH;
    const Lanes blank = splat(' '), slash = splat('/'), plus = splat('+'), minus = splat('-');
    const auto signed_word = [text](std::size_t i) {
        return (text[i] == '+' || text[i] == '-') && i + 1 < text.size() && text[i + 1] != ' ';
    };
    std::size_t words = !text.empty() && text[0] != ' ';
    // A token more for each word that starts with a sign followed by more,
    // and for each side of a "/" that touches a neighbour.
    std::size_t extra = !text.empty() && signed_word(0);
    std::size_t halves = 0;
    std::size_t i = 1;  // a word starts at i when a blank is before it
    // Each lane reads the bytes before and after its own, and adds at most
    // one to each count a step. A "/" is never blank: it counts a token
    // whether it starts a word or touches the byte before it, and one more
    // when it touches the byte after, as a sign that starts a word does.
    while (i < text.size() && text.size() - i > WIDTH) {
        const std::size_t stop = i + std::min(ROUND, (text.size() - i - 1) / WIDTH * WIDTH);
        Lanes starts{}, slashes{}, glued{};
#pragma GCC unroll 2
        for (; i < stop; i += WIDTH) {
            const Lanes here = lanes_at(text.data() + i);
            const Lanes blank_before = std::bit_cast<Lanes>(lanes_at(text.data() + i - 1) == blank);
            const Lanes blank_after = std::bit_cast<Lanes>(lanes_at(text.data() + i + 1) == blank);
            const Lanes start = blank_before & ~std::bit_cast<Lanes>(here == blank);
            const Lanes sign = std::bit_cast<Lanes>((here == plus) | (here == minus));
            const Lanes slashed = std::bit_cast<Lanes>(here == slash);
            starts -= start | slashed;
            slashes -= slashed;
            glued -= ((start & sign) | slashed) & ~blank_after;
        }
        for (std::size_t lane = 0; lane < WIDTH; ++lane) {
            words += starts[lane];
            halves += slashes[lane];
            extra += glued[lane];
        }
    }
    for (; i < text.size(); ++i) {
        const bool start = text[i - 1] == ' ' && text[i] != ' ';
        words += start;
        extra += start && signed_word(i);
        if (text[i] == '/') {
            ++halves;
            extra += text[i - 1] != ' ';
            extra += i + 1 < text.size() && text[i + 1] != ' ';
        }
    }
    return words + 2 * halves + extra;
}

// The ASCII bytes that continue a name: letters, digits and '_'.
constexpr std::array<bool, 128> NAME_BYTES = [] {
    std::array<bool, 128> bytes{};
    for (char c = 'a'; c <= 'z'; ++c) bytes[static_cast<std::size_t>(c)] = true;
    for (char c = 'A'; c <= 'Z'; ++c) bytes[static_cast<std::size_t>(c)] = true;
    for (char c = '0'; c <= '9'; ++c) bytes[static_cast<std::size_t>(c)] = true;
    bytes['_'] = true;
    return bytes;
}();

std::size_t skip_white_space(std::string_view text, std::size_t i) {
    while (i < text.size()) {
        const utf8::Decoded c = text::code_point_at(text, i);
        if (!utf8::is_white_space(c.value)) break;
        i += c.length;
    }
    return i;
}

// A bracketed part: it runs to the next "]" (the tokenizer refuses a "["
// that none follows, and a "[" inside an open part).
class BracketPart {
public:
    explicit BracketPart(std::size_t whole_end) : end_(whole_end) {}

    bool is_open() const noexcept { return open_; }
    // Where the text of the open part ends (the whole text when none is open).
    std::size_t end() const noexcept { return end_; }

    // Opens the part that the "]" at `close` closes; true when "/" and a
    // number equal to 2 after that "]" halve it. Any other divisor is left
    // to be refused at its "/".
    bool open(std::string_view text, std::size_t close) {
        halved_ = false;
        resume_ = close + 1;
        std::size_t k = skip_white_space(text, close + 1);
        if (k < text.size() && text[k] == '/') {
            k = skip_white_space(text, k + 1);
            const text::DecimalRun divisor = text::read_decimal(text.substr(k));
            if (divisor.value == 2.0) {
                halved_ = true;
                resume_ = k + divisor.length;
            }
        }
        open_ = true;
        end_ = close;
        return halved_;
    }
    // Closes the open part: returns the number of groups to close and sets
    // `resume` to where tokenizing goes on.
    std::size_t close(std::size_t whole_end, std::size_t& resume) noexcept {
        open_ = false;
        end_ = whole_end;
        resume = resume_;
        return halved_ ? 2 : 1;
    }

private:
    std::size_t end_;
    std::size_t resume_ = 0;  // where tokenizing goes on after the part
    bool open_ = false;
    bool halved_ = false;
};

class Tokenizer {
public:
    // The tokens go to `out`, emptied first.
    // `expected`: the text's count of tokens (tokens_at_least), or 0 (not counted).
    Tokenizer(std::string_view text, LpNames& names, LineMap::Cursor* lines, std::size_t base, LpTokens& out,
              std::size_t expected = 0)
        : text_(text), names_(names), lines_(lines), base_(base), out_(out), expected_(expected) {
        out_.clear();
    }

    void run() {
        BracketPart bracket(text_.size());
        for (;;) {
            if (i_ >= bracket.end()) {
                if (!bracket.is_open()) break;
                for (std::size_t groups = bracket.close(text_.size(), i_); groups > 0; --groups) push(Kind::CloseParen);
                continue;
            }
            const char c = text_[i_];
            switch (c) {
            case ' ':
                while (i_ < bracket.end() && text_[i_] == ' ') ++i_;
                continue;
            case '(':
                push(Kind::OpenParen);
                ++i_;
                continue;
            case ')':
                push(Kind::CloseParen);
                ++i_;
                continue;
            // The "]" of an open part ends it above: this one closes nothing.
            case ']': refuse("Unopened bracket: the ']' closes no '['");
            case '*':
                push(Kind::Times);
                ++i_;
                continue;
            case '+':
                push(Kind::Plus);
                ++i_;
                continue;
            case '-':
                push(Kind::Minus);
                ++i_;
                continue;
            case '^':
                push(Kind::Caret);
                ++i_;
                continue;
            case '[': {
                // Brackets do not nest: the open part's "]" would close
                // both, and which of them a "/ 2" halves is lost.
                if (bracket.is_open()) refuse("Nested bracket: a '[' inside brackets");
                push(Kind::OpenParen);
                // A part that no "]" closes cannot be read as meant:
                // whether a "/ 2" halves it is lost with its end.
                const std::size_t close = text_.find(']', i_ + 1);
                if (close == std::string_view::npos) fail("Unclosed bracket: no ']' follows the '['");
                if (bracket.open(text_, close)) {
                    push_number(0.5);
                    push(Kind::Times);
                    push(Kind::OpenParen);
                }
                ++i_;
                continue;
            }
            default: break;
            }
            if (digit_or_point(c)) {
                read_number(bracket.end());
            } else {
                read_identifier(bracket.end());
            }
        }
    }

private:
    // Asked for ascending positions only: tokenizing never goes back.
    std::uint32_t line() {
        if (!lines_) return 0;
        const std::size_t line = lines_->line_at(base_ + i_);
        check(line <= UINT32_MAX, "an LP line number past 32 bits");
        return static_cast<std::uint32_t>(line);
    }
    [[noreturn]] void fail(std::string message) { fail_at(line(), std::move(message)); }
    // Out of line: the brackets it refuses stand on the common path.
    [[noreturn, gnu::cold, gnu::noinline]] void refuse(const char* message) { fail(message); }

    void push(Kind kind) { append(LpToken{kind, line(), LpToken::NO_VARIABLE, 0.0}); }
    void push_number(double value) { append(LpToken{Kind::Number, line(), LpToken::NO_VARIABLE, value}); }
    void append(const LpToken& token) {
        if (out_.size() == out_.capacity()) [[unlikely]]
            grow();
        out_.push_back(token);
    }
    // The list grows to powers of two, as a list grown from nothing does,
    // but the step that would pass the tokens expected stops at them. A list
    // never holds more than a list grown from nothing would for the same
    // tokens, whether its text reads or is refused part way, and one whose
    // text makes the tokens expected (as writers lay it out) ends full.
    [[gnu::cold, gnu::noinline]] void grow() {
        const std::size_t size = out_.size();
        std::size_t next = std::bit_ceil(size + 1);
        if (expected_ > size && expected_ < next) next = expected_;
        out_.reserve(next);
    }

    void read_number(std::size_t end) {
        const text::DecimalRun run = text::read_decimal(text_.substr(i_, end - i_));
        if (!run.value) fail("Invalid number: " + std::string(text_.substr(i_, run.length)));
        push_number(*run.value);
        i_ += run.length;
    }

    void read_identifier(std::size_t end) {
        std::size_t stop = i_;
        const auto lead = static_cast<unsigned char>(text_[i_]);
        if (lead < 0x80) {
            if (!ascii_letter(lead)) fail("Unexpected character: " + std::string(1, text_[i_]));
            ++stop;
        } else {
            const utf8::Decoded first = text::code_point_at(text_, i_);
            if (!(first.value >= 0xAA && text::is_alphabetic(first.value)))
                fail("Unexpected character: " + std::string(text_.substr(i_, first.length)));
            stop += first.length;
        }
        while (stop < end) {
            const auto byte = static_cast<unsigned char>(text_[stop]);
            // ASCII bytes by the table; other code points by their Unicode
            // properties.
            if (byte < 0x80) {
                if (!NAME_BYTES[byte]) break;
                ++stop;
                continue;
            }
            const utf8::Decoded next = text::code_point_at(text_, stop);
            if (!text::is_alphanumeric(next.value)) break;
            stop += next.length;
        }
        // "x.1", "a(1)" and "x[1]" would read as products of their pieces
        // (0.1 x, a, x): another model than the file's, with no error. A
        // blank between them ("x (y + z)") keeps the product.
        if (stop < text_.size() && (text_[stop] == '.' || text_[stop] == '(' || text_[stop] == '['))
            fail("variable name '" + std::string(written_name(i_)) + "' cannot be read from LP text");
        const std::uint32_t at = line();
        append(LpToken{Kind::Identifier, at, names_.note(text_.substr(i_, stop - i_), at), 0.0});
        i_ = stop;
    }

    static bool ascii_letter(unsigned char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

    // The name as written from `start`: up to a blank, an operator or a
    // closing bracket that it did not open.
    std::string_view written_name(std::size_t start) const {
        std::size_t depth = 0;
        std::size_t stop = start;
        while (stop < text_.size()) {
            const utf8::Decoded c = text::code_point_at(text_, stop);
            if (utf8::is_white_space(c.value) || c.value == '+' || c.value == '-' || c.value == '*' || c.value == '^' ||
                c.value == '/')
                break;
            if (c.value == '(' || c.value == '[') ++depth;
            if (c.value == ')' || c.value == ']') {
                if (depth == 0) break;
                --depth;
            }
            stop += c.length;
        }
        return text_.substr(start, stop - start);
    }

    std::string_view text_;
    LpNames& names_;
    LineMap::Cursor* lines_;
    std::size_t base_;
    std::size_t i_ = 0;
    LpTokens& out_;
    std::size_t expected_;
};

}  // namespace

LpTokens tokenize(std::string_view text, LpNames& names, const LineMap* lines, std::size_t base) {
    text::require_utf8(text);
    LpTokens tokens;
    std::optional<LineMap::Cursor> cursor;
    if (lines != nullptr) cursor.emplace(*lines, base);
    Tokenizer(text, names, cursor ? &*cursor : nullptr, base, tokens).run();
    return tokens;
}

LpTokens tokenize_utf8(std::string_view text, LpNames& names, LineMap::Cursor& lines, std::size_t base,
                       LpTokens& room) {
    // The last step of the list's growth goes to the text's count of tokens,
    // so a text laid out as writers lay it out takes the room of its tokens,
    // and no more. Room by the text's length alone would be many times what
    // a text of long names or many blanks makes. A text of long words on
    // average grows as it reads: its blanks may not part its tokens
    // ("x+y+z"), and its list is small beside it.
    std::size_t expected = 0;
    if (text.size() >= LONG_TEXT) {
        expected = tokens_at_least(text);
        if (expected < text.size() / LONG_WORD) expected = 0;
    }
    Tokenizer(text, names, &lines, base, room, expected).run();
    // A long expression takes its list, the room past its last token given
    // back, rather than a copy, which would touch as much fresh memory again.
    if (room.size() >= LONG_EXPRESSION) {
        room.shrink_to_fit();
        return std::exchange(room, {});
    }
    return room.copy();
}

}  // namespace vexa::lp
