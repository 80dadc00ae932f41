/*
 * Maps ActionType values to their member names and back from raw integers. NAMES is indexed by
 * each enum value, so its order must match the enum's.
 */
#include "engine/transform/action.hpp"

#include <array>

#include "engine/unwind/fault.hpp"

namespace vexa {
namespace {

constexpr std::array<std::string_view, ACTION_TYPE_COUNT> NAMES{
    "DidTransform", "DidAnalysis", "DidAnalysisTransform", "DidIfElse", "DidPipeline", "DidNothing",
};

}  // namespace

std::string_view to_string(ActionType action) {
    auto index = static_cast<std::size_t>(action);
    check(index < NAMES.size(), "action type out of range");
    return NAMES[index];
}

std::optional<ActionType> action_from_value(std::int64_t value) {
    // A value such as -1 or 6 yields nothing, while 5 becomes DidNothing.
    if (value < 0 || value >= ACTION_TYPE_COUNT) return std::nullopt;
    return static_cast<ActionType>(value);
}

}  // namespace vexa
