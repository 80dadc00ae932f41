#pragma once
// Printed form of a timing, the same in every mode and for both forms:
//
//   "Timing(start=2024-03-01T09:30:15.25Z, stop=2024-03-01T09:30:16Z, qpu=None)"
//
// Instants are written in RFC 3339 form in UTC, with the fraction of a second
// only when it is not zero (trailing zeros removed).

#include <string>

#include "engine/core/timing.hpp"
#include "engine/io/custom_format.hpp"

namespace vexa {

void fmt(std::string& out, const Timing& timing, const FormatOpt& opt);
void dbg(std::string& out, const Timing& timing, const FormatOpt& opt);

// "YYYY-MM-DDTHH:MM:SS[.fraction]Z". Years outside 0000..9999 keep all
// their digits (and a "-" before a year below 0), so every instant prints.
void append_rfc3339(std::string& out, const Instant& instant);

// A duration in seconds in the shared number form ("1.5", "2", "0.0001").
void append_seconds(std::string& out, const Duration& duration);

}  // namespace vexa
