#pragma once
// Sqids short ids with the default settings: the default alphabet, no
// minimum length and the default block list (generated at build time from
// the Sqids project's published list).
//
// Should every re-generation of an id be blocked (which the default block
// list never causes), encoding is an internal fault.

#include <cstdint>
#include <span>
#include <string>

namespace vexa {

// The encoding of `numbers`; the empty list encodes to the empty text.
std::string sqids_encode(std::span<const std::uint64_t> numbers);

}  // namespace vexa
