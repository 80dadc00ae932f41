#pragma once
// The lexical units of an LP expression (objective or constraint left side).

#include <bit>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/translate/name_index.hpp"

namespace vexa::lp {

struct LpToken {
    enum class Kind : std::uint8_t { Number, Identifier, Plus, Minus, Times, Caret, OpenParen, CloseParen };

    static constexpr std::uint32_t NO_VARIABLE = UINT32_MAX;

    Kind kind;
    // The line of the file the token was read from; 0 for a text read by itself.
    std::uint32_t line = 0;
    // Identifier only: the number of its name in the LpNames it was read into.
    std::uint32_t variable = NO_VARIABLE;
    double number = 0.0;  // Number only

    bool operator==(const LpToken&) const = default;
};

// The tokens of one expression. The list grows by realloc, which on Linux
// moves a long list by remapping its pages: growing token by token copies
// nothing, touches each page once, and never holds the old room beside the
// new one, where a vector's growth holds both. Room past the last token goes
// back the same way.
class LpTokens {
    static_assert(std::is_trivially_copyable_v<LpToken> && std::is_trivially_destructible_v<LpToken>,
                  "tokens move with their bytes (realloc, memcpy)");

public:
    LpTokens() = default;
    LpTokens(LpTokens&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    LpTokens& operator=(LpTokens&& other) noexcept {
        LpTokens taken(std::move(other));
        std::swap(data_, taken.data_);
        std::swap(size_, taken.size_);
        std::swap(capacity_, taken.capacity_);
        return *this;
    }
    ~LpTokens();

    bool empty() const noexcept { return size_ == 0; }
    std::size_t size() const noexcept { return size_; }
    std::size_t capacity() const noexcept { return capacity_; }
    const LpToken& operator[](std::size_t k) const noexcept { return data_[k]; }
    const LpToken* begin() const noexcept { return data_; }
    const LpToken* end() const noexcept { return data_ + size_; }

    void clear() noexcept { size_ = 0; }
    // Room for `capacity` tokens, when it has less.
    void reserve(std::size_t capacity) {
        if (capacity > capacity_) resize_room(capacity);
    }
    // The room doubles, as a vector's does.
    void push_back(const LpToken& token) {
        if (size_ == capacity_) [[unlikely]]
            resize_room(std::bit_ceil(size_ + 1));
        data_[size_++] = token;
    }
    // Gives back the room past the last token.
    void shrink_to_fit();
    // The tokens in a list of their own size.
    LpTokens copy() const;

private:
    void resize_room(std::size_t capacity);

    LpToken* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

// The names of an LP text, numbered in order of first appearance, each with
// the line where it first appears.
class LpNames {
public:
    // The number of `name`; a new name is noted at `line`.
    std::uint32_t note(std::string_view name, std::size_t line) {
        const auto [number, fresh] = index_.intern(name);
        if (fresh) lines_.push_back(line);
        return number;
    }
    std::size_t size() const noexcept { return index_.size(); }
    std::vector<std::string> take_names() && { return std::move(index_).take_names(); }
    std::vector<std::size_t> take_lines() && { return std::move(lines_); }

private:
    NameIndex index_;
    std::vector<std::size_t> lines_;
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
        std::size_t line_at(std::size_t offset) {
            if (offset < next_offset_) return line_;
            return advance(offset);
        }

    private:
        std::size_t advance(std::size_t offset);
        void settle();

        const LineMap& map_;
        std::size_t next_;         // the first start past the last offset asked for
        std::size_t line_ = 0;     // the line of the last offset asked for
        std::size_t next_offset_;  // where the start `next_` is (past the end when none)
    };

private:
    std::vector<std::pair<std::size_t, std::size_t>> starts_;
};

// The tokens of one expression text, each name noted in `names`. A bracketed
// part "[ ... ]" becomes a parenthesised group, halved ("0.5 * ( ... )")
// when "/" and a number equal to 2 ("2", "2.0", "2e0") follow it; another
// divisor is refused at its "/", and so are a "[" inside brackets and a "]"
// that closes none. A name run directly into ".", "(" or "[" is refused
// rather than read as a product of its pieces. Throws Translation
// "Unexpected character: {}", "Invalid number: {}", "variable name '{}'
// cannot be read from LP text" or a bracket's refusal. With `lines`, the
// text starts at offset `base` of the text that `lines` maps: tokens carry
// their line, and a failure names it ("line {}: ...").
LpTokens tokenize(std::string_view text, LpNames& names, const LineMap* lines = nullptr, std::size_t base = 0);
// tokenize for text known to be well-formed UTF-8 (the reader checks its
// whole input once), which it does not check again, its lines found by
// `lines` (not yet past `base`): the reader walks the expressions of a
// section in order with one cursor. The tokens are gathered in `room`, kept
// from one expression to the next, and come back in a list of their size:
// the reader holds every expression's tokens until it builds the model.
LpTokens tokenize_utf8(std::string_view text, LpNames& names, LineMap::Cursor& lines, std::size_t base, LpTokens& room);

}  // namespace vexa::lp
