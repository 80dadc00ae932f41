/*
 * Keeps two process-wide atomic counters, one for pipeline numbers and one for unnamed conditional
 * passes, and makes a name by appending a number's decimal digits to a prefix.
 */
#include "engine/transform/naming.hpp"

#include <atomic>
#include <charconv>

namespace vexa {
namespace {

std::atomic<std::uint64_t> pipeline_counter{0};
std::atomic<std::uint64_t> if_else_counter{0};

std::string numbered(std::string_view prefix, std::uint64_t number) {
    // 24 bytes are enough for any 64-bit value, whose decimal form has at most 20 digits.
    char digits[24];
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, number);
    std::string name(prefix);
    name.append(digits, end);
    return name;
}

}  // namespace

std::uint64_t draw_pipeline_number() { return pipeline_counter.fetch_add(1, std::memory_order_relaxed); }

std::string pipeline_name(std::uint64_t number) { return numbered("pipeline-", number); }

std::string next_if_else_name() {
    return numbered("if-else-", if_else_counter.fetch_add(1, std::memory_order_relaxed));
}

}  // namespace vexa
