#include "engine/translate/lp_reader.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "engine/error/error.hpp"
#include "engine/translate/text.hpp"

namespace vexa::lp {

using text::fail;
using text::fail_at;

namespace {

enum class Section : std::uint8_t { None, Objective, Constraints, Bounds, Generals, Binaries, End, Unsupported };

struct Header {
    std::string_view keyword;
    Section section;
    bool maximize;
};

constexpr std::array HEADERS{
    Header{"MIN", Section::Objective, false},
    Header{"MINIMUM", Section::Objective, false},
    Header{"MINIMIZE", Section::Objective, false},
    Header{"MAX", Section::Objective, true},
    Header{"MAXIMUM", Section::Objective, true},
    Header{"MAXIMIZE", Section::Objective, true},
    Header{"ST", Section::Constraints, false},
    Header{"S.T.", Section::Constraints, false},
    Header{"SUCH THAT", Section::Constraints, false},
    Header{"SUBJECT TO", Section::Constraints, false},
    Header{"BOUND", Section::Bounds, false},
    Header{"BOUNDS", Section::Bounds, false},
    Header{"GEN", Section::Generals, false},
    Header{"GENERAL", Section::Generals, false},
    Header{"GENERALS", Section::Generals, false},
    Header{"INTEGER", Section::Generals, false},
    Header{"INTEGERS", Section::Generals, false},
    Header{"BIN", Section::Binaries, false},
    Header{"BINARY", Section::Binaries, false},
    Header{"BINARIES", Section::Binaries, false},
    Header{"END", Section::End, false},
    Header{"SOS", Section::Unsupported, false},
    Header{"G.C.", Section::Unsupported, false},
    Header{"SCENARIO", Section::Unsupported, false},
    Header{"USER CUTS", Section::Unsupported, false},
    Header{"LAZY CONSTRAINTS", Section::Unsupported, false},
    Header{"MULTI-OBJECTIVES", Section::Unsupported, false},
    Header{"GENERAL CONSTRAINT", Section::Unsupported, false},
    Header{"GENERAL CONSTRAINTS", Section::Unsupported, false},
    // Semi-continuous sections are not read either; other writers put an
    // empty one in their files.
    Header{"SEMI-CONTINUOUS", Section::Unsupported, false},
    Header{"SEMIS", Section::Unsupported, false},
    Header{"SEMI", Section::Unsupported, false},
};

constexpr std::size_t LONGEST_HEADER = [] {
    std::size_t longest = 0;
    for (const Header& header : HEADERS) longest = std::max(longest, header.keyword.size());
    return longest;
}();

// The ASCII bytes that start a header in some letter case: a line that starts
// with another ASCII byte is none.
constexpr std::array<bool, 128> HEADER_STARTS = [] {
    std::array<bool, 128> starts{};
    for (const Header& header : HEADERS) {
        const auto first = static_cast<unsigned char>(header.keyword.front());
        if (first >= 0x80) continue;
        starts[first] = true;
        if (first >= 'A' && first <= 'Z') starts[static_cast<std::size_t>(first - 'A' + 'a')] = true;
    }
    return starts;
}();

const Header* header_of(std::string_view key) {
    for (const Header& header : HEADERS)
        if (header.keyword == key) return &header;
    return nullptr;
}

const Header* find_header(std::string_view content) {
    // A code point takes at most four bytes: longer content has more code
    // points than any header, and every code point upper-cases to one or more.
    if (content.size() > 4 * LONGEST_HEADER) return nullptr;
    // Most lines start otherwise than any header: an ASCII first byte tells.
    if (content.empty()) return nullptr;
    const auto first = static_cast<unsigned char>(content.front());
    if (first < 0x80 && !HEADER_STARTS[first]) return nullptr;
    // ASCII upper-cases byte by byte; other text goes through full case mapping.
    std::array<char, 4 * LONGEST_HEADER> key{};
    for (std::size_t k = 0; k < content.size(); ++k) {
        const char c = content[k];
        if (static_cast<unsigned char>(c) >= 0x80) return header_of(text::upper_key(content, LONGEST_HEADER));
        key[k] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return header_of(std::string_view(key.data(), content.size()));
}

// The refused objective's name, when it has one, is quoted after the
// subject, as the reader's other refusals quote their word.
std::string multiple_objectives(const std::optional<std::string_view>& name) {
    std::string message = "Multiple objectives found in LP file";
    if (name) message += ": '" + std::string(*name) + "'";
    return message + ". Only a single objective is supported.";
}

// The comparison operators in the order they are looked for.
constexpr std::array<std::string_view, 6> OPERATORS{"==", "<=", ">=", "=", "<", ">"};

Comparator comparator_of(std::size_t op) {
    return op == 0 || op == 3 ? Comparator::Eq : op == 1 || op == 4 ? Comparator::Le : Comparator::Ge;
}

// How often each operator occurs in a text, counted as splitting at it would
// (non-overlapping, from the left). Counts of texts joined by a blank add up,
// so a constraint spread over many lines is tested without rescanning.
struct OperatorCounts {
    std::array<std::size_t, OPERATORS.size()> count{};

    void add(std::string_view s) {
        // Each operator character found by memchr, which skips the rest of a
        // row fast; the counts do not depend on the order of the finds.
        const auto each = [&](char c, auto&& at) {
            const char* const end = s.data() + s.size();
            for (const char* p = s.data(); p != end; ++p) {
                p = static_cast<const char*>(std::memchr(p, c, static_cast<std::size_t>(end - p)));
                if (p == nullptr) return;
                at(static_cast<std::size_t>(p - s.data()));
            }
        };
        each('<', [&](std::size_t) { ++count[4]; });
        each('>', [&](std::size_t) { ++count[5]; });
        std::size_t run = 0;  // length of the current run of '='
        std::size_t previous = 0;
        each('=', [&](std::size_t i) {
            if (run != 0 && i != previous + 1) {
                count[0] += run / 2;
                run = 0;
            }
            ++run;
            previous = i;
            ++count[3];
            if (i > 0 && s[i - 1] == '<') ++count[1];
            if (i > 0 && s[i - 1] == '>') ++count[2];
        });
        count[0] += run / 2;
    }
    void add(const OperatorCounts& other) {
        for (std::size_t k = 0; k < count.size(); ++k) count[k] += other.count[k];
    }
    bool any() const {
        for (std::size_t n : count)
            if (n != 0) return true;
        return false;
    }
    // The first operator that occurs at all, when it occurs exactly once.
    std::optional<std::size_t> single() const {
        for (std::size_t k = 0; k < count.size(); ++k)
            if (count[k] != 0) return count[k] == 1 ? std::optional<std::size_t>(k) : std::nullopt;
        return std::nullopt;
    }
};

// The pieces of `s` between the separator bytes `a` and `b`, empty pieces
// dropped: how many there are, and the first three.
struct Pieces {
    std::array<std::string_view, 3> first;
    std::size_t count = 0;
};

Pieces split_any(std::string_view s, char a, char b) {
    Pieces pieces;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= s.size(); ++i) {
        if (i < s.size() && s[i] != a && s[i] != b) continue;
        if (i > start) {
            if (pieces.count < pieces.first.size()) pieces.first[pieces.count] = s.substr(start, i - start);
            ++pieces.count;
        }
        start = i + 1;
    }
    return pieces;
}

// Calls `each` with every trimmed, non-empty line of `buffer` and its offset
// there.
template <class Each>
void for_each_line(std::string_view buffer, Each&& each) {
    std::size_t start = 0;
    while (start <= buffer.size()) {
        std::size_t stop = buffer.find('\n', start);
        if (stop == std::string_view::npos) stop = buffer.size();
        const std::string_view line = text::trim(buffer.substr(start, stop - start));
        if (!line.empty()) each(line, static_cast<std::size_t>(line.data() - buffer.data()));
        start = stop + 1;
    }
}

// Whether `piece` starts as an LP name does: with a letter.
bool starts_like_name(std::string_view piece) {
    if (piece.empty()) return false;
    const std::uint32_t first = text::code_point_at(piece, 0).value;
    return (first < 0x80 || first >= 0xAA) && text::is_alphabetic(first);
}

class Reader {
public:
    ParsedLp read(std::string_view text, bool named_no_file) {
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t stop = text.find('\n', start);
            if (stop == std::string_view::npos) stop = text.size();
            const std::string_view line = text.substr(start, stop - start);
            start = stop + 1;
            ++line_;
            if (!read_line(line)) return finish(text);
        }
        if (!headed_) refuse_headerless(text, named_no_file);
        // A constraint still waiting for its right side, a comparison
        // written wrongly, or a constraint cut short before its operator is
        // rest too.
        if (!pending_.empty()) flush_pending();
        if (!text::trim(buffer_).empty()) fail_at(buffer_lines_.first_line(), "unexpected rest in LP file: " + buffer_);
        return finish(text);
    }

private:
    [[noreturn]] static void refuse_headerless(std::string_view text, bool named_no_file) {
        std::string message = "No section header found in LP text";
        const auto words = text::split_white_space(text);
        if (named_no_file && words.size() == 1) message += ", and no file named '" + std::string(words[0]) + "' exists";
        fail(std::move(message));
    }

    // False once an END header has been read.
    bool read_line(std::string_view raw) {
        std::string_view line = text::trim(raw);  // also drops the "\r" of "\r\n"
        if (line.empty()) return true;
        if (line.front() == '\\') {
            read_comment(line);
            return true;
        }
        const std::string_view content = text::trim(line.substr(0, line.find('\\')));
        if (content.empty()) return true;
        if (const Header* header = find_header(content)) return open(*header, content);
        read_content(content);
        return true;
    }

    void read_comment(std::string_view line) {
        if (text::upper(line).find("PROBLEM NAME") == std::string::npos) return;
        // The name is the second colon-separated piece; a comment without a
        // colon names nothing.
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return;
        const std::string_view rest = line.substr(colon + 1);
        parsed_.name = std::string(text::trim(rest.substr(0, rest.find(':'))));
    }

    bool open(const Header& header, std::string_view content) {
        // Text before the first header would be dropped with its lines (a
        // misspelt "Minimise" takes the objective with it). A text with no
        // header at all is refused as such at its end.
        if (unheaded_line_ != 0)
            fail_at(unheaded_line_, "Unexpected content before first section: " + std::string(unheaded_));
        headed_ = true;
        if (!pending_.empty()) flush_pending();
        if (!text::trim(buffer_).empty()) close();
        buffer_.clear();
        buffer_lines_.clear();
        section_objective_name_.reset();
        if (header.section == Section::End) return false;
        section_ = header.section;
        section_header_ = content;
        section_line_ = line_;
        if (section_ == Section::Objective) {
            section_maximize_ = header.maximize;
            // An objective header whose section stays empty still sets the
            // sense, unless an objective has been read already.
            if (!objective_seen_) parsed_.maximize = header.maximize;
        }
        return true;
    }

    // `content` after `separator`, its line noted.
    void gather(char separator, std::string_view content) {
        buffer_ += separator;
        buffer_lines_.add(buffer_.size(), line_);
        buffer_ += content;
    }

    void read_content(std::string_view content) {
        switch (section_) {
        case Section::None:
            if (unheaded_line_ == 0) {
                unheaded_line_ = line_;
                unheaded_ = content;
            }
            return;
        case Section::End: return;
        case Section::Objective: {
            const std::size_t colon = content.find(':');
            if (colon != std::string_view::npos) {
                const std::string_view name = text::trim(content.substr(0, colon));
                if (objective_named_) fail_at(line_, multiple_objectives(name));
                objective_named_ = true;
                section_objective_name_ = std::string(name);
                content = content.substr(colon + 1);
            }
            return gather(' ', content);
        }
        case Section::Constraints: return read_constraint_line(content);
        case Section::Bounds: return gather('\n', content);
        case Section::Generals:
        case Section::Binaries: return gather(' ', content);
        // Refused at its first line, naming its header; an empty one passes,
        // since other writers put empty sections in their files.
        case Section::Unsupported: fail_at(section_line_, "Unsupported section '" + std::string(section_header_) + "'");
        }
    }

    // A constraint ends at the first line at which the text gathered since
    // the previous one holds its operator exactly once and something after
    // it: a right side on the line after the operator belongs to it.
    void read_constraint_line(std::string_view content) {
        OperatorCounts counts;
        counts.add(content);
        counts.add(pending_counts_);
        const std::optional<std::size_t> op = counts.single();
        const bool complete = op && right_side_read(content, *op);
        if (complete && pending_.empty()) {
            // A constraint on one line goes straight where flush_pending
            // would put it.
            buffer_ += "\n ";
            buffer_lines_.add(buffer_.size(), line_);
            buffer_ += content;
            return;
        }
        pending_ += ' ';
        pending_lines_.add(pending_.size(), line_);
        pending_ += content;
        pending_counts_ = counts;
        if (complete) flush_pending();
    }

    // The pending text into the buffer: a line of its own when it holds an
    // operator (a complete constraint, one without right side, or one whose
    // comparison is written wrongly, refused then on its own line), else
    // joined to the previous line after one space.
    void flush_pending() {
        const char separator = pending_counts_.any() ? '\n' : ' ';
        buffer_lines_.append(pending_lines_, buffer_.size() + 1);
        buffer_ += separator;
        buffer_ += pending_;
        pending_.clear();
        pending_lines_.clear();
        pending_counts_ = {};
    }

    // Whether text follows operator `op`, which the gathered text holds once:
    // the operator stands on an earlier line (this line follows it), or this
    // line holds text after it.
    bool right_side_read(std::string_view content, std::size_t op) const {
        if (pending_counts_.count[op] != 0) return true;
        const std::size_t at = content.find(OPERATORS[op]);
        return at != std::string_view::npos && !text::trim(content.substr(at + OPERATORS[op].size())).empty();
    }

    void close() {
        switch (section_) {
        case Section::None:
        case Section::End:
        case Section::Unsupported: return;
        case Section::Objective: return close_objective();
        case Section::Constraints: {
            LineMap::Cursor lines(buffer_lines_, 0);
            return for_each_line(buffer_, [&](std::string_view l, std::size_t at) { close_constraint(l, at, lines); });
        }
        case Section::Bounds: {
            LineMap::Cursor lines(buffer_lines_, 0);
            return for_each_line(buffer_,
                                 [&](std::string_view l, std::size_t at) { close_bound(l, lines.line_at(at)); });
        }
        case Section::Generals:
        case Section::Binaries: {
            std::vector<bool>& list = section_ == Section::Generals ? parsed_.generals : parsed_.binaries;
            LineMap::Cursor lines(buffer_lines_, 0);
            text::for_each_word(buffer_, [&](std::string_view word) {
                const std::uint32_t number =
                    note_name(word, lines.line_at(static_cast<std::size_t>(word.data() - buffer_.data())));
                if (number >= list.size()) list.resize(number + 1);
                list[number] = true;
            });
            return;
        }
        }
    }

    void close_objective() {
        if (objective_seen_) fail_at(buffer_lines_.first_line(), multiple_objectives(section_objective_name_));
        parsed_.maximize = section_maximize_;
        LineMap::Cursor lines(buffer_lines_, 0);
        parsed_.objective = tokenize_utf8(buffer_, names_, lines, 0, token_room_);
        objective_seen_ = true;
    }

    // `line` starts at offset `at` of the buffer; `lines` has not passed it.
    void close_constraint(std::string_view line, std::size_t at_offset, LineMap::Cursor& lines) {
        LpConstraint constraint;
        constraint.line = lines.line_at(at_offset);
        std::string_view body = line;
        if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
            constraint.name = std::string(text::trim(line.substr(0, colon)));
            body = text::trim(line.substr(colon + 1));
        }
        std::size_t op = 0, at = std::string_view::npos;
        for (; op < OPERATORS.size(); ++op)
            if ((at = body.find(OPERATORS[op])) != std::string_view::npos) break;
        if (at == std::string_view::npos)
            fail_at(constraint.line, "No comparison operator found in constraint: " + std::string(line));
        constraint.comparator = comparator_of(op);
        const std::size_t body_offset = static_cast<std::size_t>(body.data() - buffer_.data());
        constraint.lhs = tokenize_utf8(body.substr(0, at), names_, lines, body_offset, token_room_);
        const std::string_view rhs = body.substr(at + OPERATORS[op].size());
        const auto value = text::parse_decimal(text::trim(rhs));
        if (!value) {
            fail_at(buffer_lines_.line_at(body_offset + at),
                    "Invalid RHS value '" + std::string(rhs) + "' for constraint '" + std::string(line) + "'");
        }
        constraint.rhs = *value;
        parsed_.constraints.push_back(std::move(constraint));
    }

    void close_bound(std::string_view line, std::size_t number) {
        std::array<std::string_view, 2> words;
        std::size_t word_count = 0;
        text::for_each_word(line, [&](std::string_view word) {
            if (word_count < words.size()) words[word_count] = word;
            ++word_count;
        });
        if (word_count == 2 && text::upper_equals(words[1], "FREE")) {
            set_bounds(words[0], LpBounds{Bound::unbounded(), Bound::unbounded(), number}, true, true);
            return;
        }
        const bool le = line.find("<=") != std::string_view::npos;
        const bool ge = !le && line.find(">=") != std::string_view::npos;
        const bool eq = !le && !ge && line.find('=') != std::string_view::npos;
        if (!le && !ge && !eq) fail_at(number, "unexpected bounds entry: " + std::string(line));
        const auto pieces = split_any(line, le ? '<' : ge ? '>' : '=', '=');
        if (le && pieces.count == 3) {
            const std::string_view name = text::trim(pieces.first[1]);
            const Bound lower = bound_value(pieces.first[0], name, number);
            const Bound upper = bound_value(pieces.first[2], name, number);
            set_bounds(name, LpBounds{lower, upper, number}, true, true);
            return;
        }
        if (pieces.count != 2) {
            fail_at(number, "invalid bounds with '" + std::to_string(pieces.count) + "' parts, expected '" +
                                (le ? "2' or '3" : "2") + "': " + std::string(line));
        }
        // "5 >= x" bounds x: a number on the left of a name swaps the sides,
        // and so does a value that does not read on the left of a name.
        const std::string_view left = text::trim(pieces.first[0]);
        const std::string_view right = text::trim(pieces.first[1]);
        const auto left_value = text::parse_decimal(left);
        const auto right_value = text::parse_decimal(right);
        const bool swapped =
            left_value ? !right_value : !right_value && !starts_like_name(left) && starts_like_name(right);
        const std::string_view name = swapped ? right : left;
        const Bound value =
            swapped ? bound_value(left_value, left, name, number) : bound_value(right_value, right, name, number);
        if (eq) {
            set_bounds(name, LpBounds{value, value, number}, true, true);
        } else if (le != swapped) {
            set_bounds(name, LpBounds{std::nullopt, value, number}, false, true);
        } else {
            set_bounds(name, LpBounds{value, std::nullopt, number}, true, false);
        }
    }

    // A value that does not read would leave its side unset: a typo that
    // silently changes the model, so it is refused.
    static Bound bound_value(std::optional<double> value, std::string_view piece, std::string_view name,
                             std::size_t number) {
        if (!value)
            fail_at(number,
                    "invalid bound value '" + std::string(piece) + "' for variable '" + std::string(name) + "'");
        return Bound::bounded(*value);
    }
    static Bound bound_value(std::string_view piece, std::string_view name, std::size_t number) {
        const std::string_view trimmed = text::trim(piece);
        return bound_value(text::parse_decimal(trimmed), trimmed, name, number);
    }

    void set_bounds(std::string_view raw_name, LpBounds bounds, bool set_lower, bool set_upper) {
        const std::uint32_t number = note_name(text::trim(raw_name), bounds.line);
        if (number >= parsed_.bounds.size()) parsed_.bounds.resize(number + 1);
        LpBounds& entry = parsed_.bounds[number];
        if (set_lower) entry.lower = bounds.lower;
        if (set_upper) entry.upper = bounds.upper;
        entry.line = bounds.line;
    }

    // The number of a variable name, noting the line where it first appears.
    std::uint32_t note_name(std::string_view name, std::size_t line) { return names_.note(name, line); }

    ParsedLp finish(std::string_view text) {
        const std::size_t count = names_.size();
        parsed_.variable_lines = std::move(names_).take_lines();
        parsed_.variables = std::move(names_).take_names();
        parsed_.bounds.resize(count);
        parsed_.generals.resize(count);
        parsed_.binaries.resize(count);
        parsed_.text_size = text.size();
        return std::move(parsed_);
    }

    ParsedLp parsed_;
    LpNames names_;
    LpTokens token_room_;
    Section section_ = Section::None;
    bool section_maximize_ = false;
    bool headed_ = false;  // a header has been read
    // The first content line before any header, and where it stands.
    std::string_view unheaded_;
    std::size_t unheaded_line_ = 0;
    // The header of the open section as written, and its line.
    std::string_view section_header_;
    std::size_t section_line_ = 0;
    std::size_t line_ = 0;  // of the line being read, from 1
    std::string buffer_;
    LineMap buffer_lines_;
    std::string pending_;
    LineMap pending_lines_;
    OperatorCounts pending_counts_;
    bool objective_named_ = false;
    bool objective_seen_ = false;
    std::optional<std::string> section_objective_name_;  // of the open objective section
};

}  // namespace

ParsedLp parse_lp(std::string_view text, bool named_no_file) {
    text::require_utf8(text);
    return Reader().read(text::without_byte_order_mark(text), named_no_file);
}

bool is_section_header(std::string_view line) { return find_header(line) != nullptr; }

}  // namespace vexa::lp
