#pragma once

namespace vexa {

// The coefficient read for a term that an expression does not hold. A
// constant with static storage, so a reference to it stays valid.
inline constexpr double DEFAULT_BIAS = 0.0;

}  // namespace vexa
