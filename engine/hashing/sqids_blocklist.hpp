#pragma once
// The Sqids default block list, as published with Sqids (generated into the
// build directory from the sqids package; see cmake/gen_sqids_blocklist.py).

#include <span>
#include <string_view>

namespace vexa {

std::span<const std::string_view> sqids_default_blocklist() noexcept;

}  // namespace vexa
