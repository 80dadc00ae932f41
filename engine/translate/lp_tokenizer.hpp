#pragma once
// The lexical units of an LP expression (objective or constraint left side).

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexa::lp {

struct LpToken {
    enum class Kind : std::uint8_t { Number, Identifier, Plus, Minus, Times, Caret, OpenParen, CloseParen };

    static constexpr std::uint32_t NO_VARIABLE = UINT32_MAX;

    Kind kind;
    double number = 0.0;     // Number only
    std::string identifier;  // Identifier only
    // Identifier only: its number in ParsedLp::variables, set by the reader.
    std::uint32_t variable = NO_VARIABLE;
    // The line of the file the token was read from; 0 for a text read by itself.
    std::uint32_t line = 0;

    bool operator==(const LpToken&) const = default;
};

// Where the lines of a gathered text start, so that a place in it can be
// named by the line of the file it came from.
class LineMap {
public:
    // The text from `offset` on comes from line `line`; offsets ascend.
    void add(std::size_t offset, std::size_t line) { starts_.emplace_back(offset, line); }
    // Every start of `other`, its offsets moved by `shift`.
    void append(const LineMap& other, std::size_t shift);
    void clear() noexcept { starts_.clear(); }
    bool empty() const noexcept { return starts_.empty(); }
    // The line of the first start; 0 when there is none.
    std::size_t first_line() const noexcept { return starts_.empty() ? 0 : starts_.front().second; }
    // The line of the byte at `offset`; 0 when no start is at or before it.
    std::size_t line_at(std::size_t offset) const;

    // Lines of ascending offsets, found by walking forward from the last one.
    class Cursor {
    public:
        Cursor(const LineMap& map, std::size_t from);
        std::size_t line_at(std::size_t offset);

    private:
        const LineMap& map_;
        std::size_t next_;  // the first start past the last offset asked for
    };

private:
    std::vector<std::pair<std::size_t, std::size_t>> starts_;
};

// The tokens of one expression text. A bracketed part "[ ... ]" becomes a
// parenthesised group, halved ("0.5 * ( ... )") when "/ 2" follows it.
// A name run directly into ".", "(" or "[" is refused rather than read as a
// product of its pieces. Throws Translation "Unexpected character: {}",
// "Invalid number: {}" or "variable name '{}' cannot be read from LP text".
// With `lines`, the text starts at offset `base` of the text that `lines`
// maps: tokens carry their line, and a failure names it ("line {}: ...").
std::vector<LpToken> tokenize(std::string_view text, const LineMap* lines = nullptr, std::size_t base = 0);

}  // namespace vexa::lp
