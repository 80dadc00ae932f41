#pragma once
// The pieces both solution table layouts share: the order in which samples
// are shown, number cells shortened to a width, text widths in characters,
// and the summary that ends every table.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/solution.hpp"

namespace vexa {

// The widest a number cell is padded to; larger `max_col_len` values act as
// this one.
inline constexpr std::uint64_t MAX_CELL_WIDTH = 65535;

// A length option as a signed count, saturating at the largest one.
std::int64_t signed_limit(std::uint64_t value);
// The `max_col_len` option as a cell width: never beyond MAX_CELL_WIDTH,
// whatever the caller asks.
std::int64_t cell_width_limit(std::uint64_t value);

// The row indices in display order: feasible rows first, then the better
// objective value (smaller when minimising), then the better raw energy,
// then the larger count; a comparison involving NaN is a tie, and ties keep
// index order.
std::vector<std::size_t> sample_order(const Solution& solution);

// The decimal text, or when it is wider than `limit` the exponent form
// ("1.23456e5", right-aligned to `limit`; it may still be wider).
std::string format_int_cell(std::int64_t value, std::int64_t limit);
std::string format_int_cell(std::uint64_t value, std::int64_t limit);
// A double shortened to about `limit` characters: fixed form with as many
// decimals as fit, trailing zeros trimmed to one, or exponent form when the
// integer part does not fit. Limits below 4 are taken as 4.
std::string format_float_cell(double value, std::int64_t limit);

// The fewest characters a value cell of a kind is given: one for binaries,
// a sign and a digit for spins and integers, four for reals.
std::int64_t least_width(ColumnKind kind);

// Characters (code points) of UTF-8 text, counted as `utf8::count_code_points`
// counts them.
std::int64_t text_width(std::string_view text);
// The first `count` characters of `text`.
std::string_view first_chars(std::string_view text, std::int64_t count);
// `text` with blanks before it up to `width` characters.
void append_right_aligned(std::string& out, std::string_view text, std::int64_t width);

// "\n\nTotal samples: {}\nUnique samples: {}\nTotal variables: {}", then the
// timing lines when there is a timing.
void append_solution_summary(std::string& out, const Solution& solution);

}  // namespace vexa
