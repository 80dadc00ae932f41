#pragma once
// What one executed step of a pass run did.

#include <cstdint>
#include <optional>
#include <string_view>

namespace vexa {

enum class ActionType : std::uint8_t {
    DidTransform = 0,
    DidAnalysis = 1,
    DidAnalysisTransform = 2,
    DidIfElse = 3,
    DidPipeline = 4,
    DidNothing = 5,
};

inline constexpr int ACTION_TYPE_COUNT = 6;

// The member name ("DidTransform", ...).
std::string_view to_string(ActionType action);
// The action of a value 0..5, nothing for any other byte.
std::optional<ActionType> action_from_value(std::int64_t value);

}  // namespace vexa
