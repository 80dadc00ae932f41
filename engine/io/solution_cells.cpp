/*
 * Helpers that both solution table layouts use. sample_order sorts row indices into display order,
 * and the two cell formatters shorten numbers to a width. text_width and first_chars measure and
 * cut UTF-8 text by code point, and append_solution_summary writes the closing counts and timing.
 * Numbers go through std::to_chars into a fixed buffer; their exponents and trailing zeros are
 * then trimmed, and the result is padded on the left. Widths are always counted in code points,
 * not bytes, and limits are signed so that callers can pass the saturated results of signed_limit
 * and cell_width_limit.
 */
#include "engine/io/solution_cells.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

#include "engine/io/timing_text.hpp"
#include "engine/error/error.hpp"
#include "engine/error/utf8.hpp"
#include "engine/unwind/decimal.hpp"
#include "engine/types/number_text.hpp"
#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

// -1: a before b, +1: b before a, 0: this key does not tell them apart.
// NaN on either side makes both comparisons false, so it is a tie.
int by_value(double a, double b, double f) {
    // f is -1 when minimising, so the multiplication flips the order, and "larger f*value first"
    // then means the smaller value comes first. Example: minimising with a=1 and b=2 compares -1 >
    // -2, so a comes first and the result is -1.
    if (f * a > f * b) return -1;
    if (f * b > f * a) return 1;
    return 0;
}

// Stable merge sort that only ever asks "does b come strictly before a", so
// a comparator that is not a strict weak order (NaN ties) cannot break it.
template <class Before>
void stable_merge_sort(std::vector<std::size_t>& items, Before&& before) {
    std::vector<std::size_t> buffer(items.size());
    // Bottom-up: runs of width 1, 2, 4, ... are merged from items into buffer, then the two
    // vectors swap, so after each pass items holds the merged runs. An element is taken from the
    // right run only when it is strictly before, which keeps equal elements in index order.
    for (std::size_t width = 1; width < items.size(); width *= 2) {
        for (std::size_t lo = 0; lo < items.size(); lo += 2 * width) {
            // The last run of a pass can be short or empty, so mid and hi are clamped. A run with
            // nothing to its right is copied as it is.
            const std::size_t mid = std::min(lo + width, items.size());
            const std::size_t hi = std::min(lo + 2 * width, items.size());
            std::size_t i = lo, j = mid, k = lo;
            while (i < mid && j < hi) buffer[k++] = before(items[j], items[i]) ? items[j++] : items[i++];
            while (i < mid) buffer[k++] = items[i++];
            while (j < hi) buffer[k++] = items[j++];
        }
        items.swap(buffer);
    }
}

// Rewrites "1.2e+05" / "1.2e-05" as "1.2e5" / "1.2e-5".
std::string compact_exponent(std::string text) {
    const std::size_t e = text.find('e');
    // Leading zeros of the exponent are skipped, but at least one digit is kept, so "1e+00"
    // becomes "1e0". A '+' sign is dropped and a '-' is kept.
    if (e == std::string::npos) return text;
    std::string out = text.substr(0, e + 1);
    std::size_t i = e + 1;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        if (text[i] == '-') out += '-';
        ++i;
    }
    while (i + 1 < text.size() && text[i] == '0') ++i;
    out.append(text, i, std::string::npos);
    return out;
}

std::string to_text(double value, std::chars_format format, int precision) {
    char buffer[700];  // the largest double in fixed form with 300 decimals
    auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, format, precision);
    // A to_chars failure becomes a check failure rather than a cut-off string.
    check(ec == std::errc(), "number cell formatting failed");
    return std::string(buffer, end);
}

std::string right_aligned(std::string text, std::int64_t width) {
    // Padding is counted in code points. Text already at or past the width comes back unchanged.
    const std::int64_t have = text_width(text);
    if (have < width) text.insert(0, static_cast<std::size_t>(width - have), ' ');
    return text;
}

// "1.23456e5" for the decimal digits "123456" (sign kept in front).
std::string exponent_form(std::string_view sign, std::string_view digits) {
    // The exponent is the digit count minus one, since the first digit stays before the point.
    // Examples: "123400" gives "1.234e5"; "100" gives "1e2", because its all-zero fraction is
    // dropped.
    std::string out(sign);
    out += digits.front();
    std::string_view fraction = digits.substr(1);
    while (!fraction.empty() && fraction.back() == '0') fraction.remove_suffix(1);
    if (!fraction.empty()) {
        out += '.';
        out += fraction;
    }
    out += 'e';
    append_decimal(out, digits.size() - 1);
    return out;
}

template <class Int>
std::string int_cell(Int value, std::int64_t limit) {
    std::string text = decimal(value);
    // Only the text length decides: the sign counts toward the limit but stays outside the
    // exponent form. Example: 1234567 with limit 5 gives "1.234567e6", which is still wider than 5
    // and is returned as it is.
    if (static_cast<std::int64_t>(text.size()) <= limit) return text;
    const std::string_view sign = text.front() == '-' ? "-" : "";
    return right_aligned(exponent_form(sign, std::string_view(text).substr(sign.size())), limit);
}

}  // namespace

std::int64_t signed_limit(std::uint64_t value) {
    // Saturating keeps a u64 option above the int64 maximum from turning negative.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
}

std::int64_t cell_width_limit(std::uint64_t value) {
    return static_cast<std::int64_t>(std::min<std::uint64_t>(value, MAX_CELL_WIDTH));
}

std::vector<std::size_t> sample_order(const Solution& s) {
    const std::size_t n = s.num_rows();
    std::vector<std::size_t> order(n);
    // The sort starts from 0..n-1 and uses a strict "before" predicate. The checked or unchecked
    // variant is chosen once for the whole sort.
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    const double f = s.sense == Sense::Min ? -1.0 : 1.0;
    // The comparisons read the per-row lists at indices below n: when every
    // list reaches that far they need no checks of their own. Otherwise each
    // read is checked, so a short list is a fault exactly when it is read.
    const auto covers = [n](const auto& list) { return !list || list->size() >= n; };
    const bool covered = covers(s.feasible) && covers(s.obj_values) && covers(s.raw_energies) && s.counts.size() >= n;
    // The std::true_type or std::false_type argument decides at compile time whether each index
    // read is bounds-checked.
    const auto before = [&](auto checked) {
        constexpr bool CHECKED = decltype(checked)::value;
        const auto value_at = [](const std::optional<std::vector<double>>& list, std::size_t i) {
            if constexpr (CHECKED) check(i < list->size(), "a per-row list is shorter than the solution");
            return (*list)[i];
        };
        return [&s, f, value_at](std::size_t a, std::size_t b) {
            if (s.feasible) {
                if constexpr (CHECKED)
                    check(a < s.feasible->size() && b < s.feasible->size(),
                          "the feasibility is shorter than the solution");
                const bool fa = (*s.feasible)[a];
                const bool fb = (*s.feasible)[b];
                // When the two flags differ, a comes first exactly when a is the feasible one.
                if (fa != fb) return fa;
            }
            if (s.obj_values) {
                if (int c = by_value(value_at(s.obj_values, a), value_at(s.obj_values, b), f)) return c < 0;
            }
            if (s.raw_energies) {
                if (int c = by_value(value_at(s.raw_energies, a), value_at(s.raw_energies, b), f)) return c < 0;
            }
            if constexpr (CHECKED)
                check(a < s.counts.size() && b < s.counts.size(), "the counts are shorter than the solution");
            // The last key puts the larger count first. Equal counts return false, so the sort
            // keeps index order.
            return s.counts[a] > s.counts[b];
        };
    };
    if (covered)
        stable_merge_sort(order, before(std::false_type{}));
    else
        stable_merge_sort(order, before(std::true_type{}));
    return order;
}

std::string format_int_cell(std::int64_t value, std::int64_t limit) { return int_cell(value, limit); }
std::string format_int_cell(std::uint64_t value, std::int64_t limit) { return int_cell(value, limit); }

std::string format_float_cell(double value, std::int64_t limit) {
    // A limit below 4 is raised to 4, the width of "-inf".
    if (limit < 4) limit = 4;
    if (!std::isfinite(value)) {
        // The special values print their names in either form, padded.
        return right_aligned(std::isnan(value) ? "NaN" : value < 0 ? "-inf" : "inf", limit);
    }
    // whole is the width of the value rounded to an integer, sign included. When it leaves fewer
    // than two characters for a point and a digit, scientific form is used instead, with limit-4
    // digits after the point, capped at 300.
    const auto whole = static_cast<std::int64_t>(to_text(value, std::chars_format::fixed, 0).size());
    if (whole > limit - 2)
        return right_aligned(compact_exponent(to_text(value, std::chars_format::scientific,
                                                      static_cast<int>(std::min<std::int64_t>(limit - 4, 300)))),
                             limit);
    // Fixed form, with as many decimals as fit after the integer part and the point. Example:
    // 3.14159 with limit 6 has whole 1, so 4 decimals give "3.1416".
    std::string text = right_aligned(
        to_text(value, std::chars_format::fixed, static_cast<int>(std::min<std::int64_t>(limit - whole - 1, 300))),
        limit);
    const std::size_t point = text.find('.');
    if (point != std::string::npos) {
        while (text.size() > point + 2 && text.back() == '0') text.pop_back();
    }
    return text;
}

std::int64_t least_width(ColumnKind kind) {
    switch (kind) {
    case ColumnKind::Binary: return 1;
    case ColumnKind::Spin:
    case ColumnKind::Integer: return 2;
    case ColumnKind::Real: return 4;
    }
    // A kind value outside the four cases falls through the switch to a fault.
    raise_fault("unknown column kind");
}

// checked_cast guards the conversion of the code-point count to a signed width.
std::int64_t text_width(std::string_view text) { return checked_cast<std::int64_t>(utf8::count_code_points(text)); }

std::string_view first_chars(std::string_view text, std::int64_t count) {
    // A negative count leaves the text uncut.
    return count < 0 ? text : utf8::first_code_points(text, static_cast<std::size_t>(count));
}

void append_right_aligned(std::string& out, std::string_view text, std::int64_t width) {
    const std::int64_t have = text_width(text);
    // Unlike right_aligned, this writes straight into out: the blanks first, then the text.
    if (have < width) out.append(static_cast<std::size_t>(width - have), ' ');
    out += text;
}

void append_solution_summary(std::string& out, const Solution& s) {
    out += "\n\nTotal samples: ";
    append_decimal(out, s.n_samples());
    out += "\nUnique samples: ";
    append_decimal(out, s.num_rows());
    out += "\nTotal variables: ";
    append_decimal(out, s.num_columns());
    // Without a timing, the summary ends after the three counts.
    if (!s.timing) return;
    out += "\n\nTiming:\nTotal: ";
    Duration total;
    try {
        total = s.timing->total();
    } catch (const VexaModelError&) {
        total = Duration{};  // a stop before the start shows as 0
    }
    append_seconds(out, total);
    out += 's';
    // The QPU line appears only when that time is set.
    if (s.timing->qpu) {
        out += "\nQPU: ";
        append_number(out, *s.timing->qpu);
        out += 's';
    }
}

}  // namespace vexa
