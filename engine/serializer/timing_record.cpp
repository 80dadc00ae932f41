/*
 * Converts a Timing to its SerTiming record and back. make turns the start and end instants into
 * double seconds since the epoch, and extract turns them back through instant_after_epoch, which
 * rounds to the nearest nanosecond in integer arithmetic. parse reads a standalone record, and
 * read_nested_timing reads one nested in a solution field; both go through read_field.
 */
#include "engine/serializer/timing_record.hpp"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/unwind/fault.hpp"

namespace vexa::ser {
namespace {

double seconds_since_epoch(const Instant& instant) {
    // Only the seconds are checked; the nanoseconds are added as a fraction.
    if (instant.seconds < 0) raise_fault("second time provided was later than self");
    return static_cast<double>(instant.seconds) + static_cast<double>(instant.nanoseconds) / 1e9;
}

}  // namespace

Instant instant_after_epoch(double seconds) {
    if (seconds < 0.0) raise_fault("cannot convert float seconds to Duration: value is negative");
    // 2^64 is the first value whose whole seconds do not fit 64 bits.
    if (!(seconds < 18446744073709551616.0))
        raise_fault("cannot convert float seconds to Duration: value is either too big or NaN");
    std::uint64_t whole = 0;
    std::uint32_t nanos = 0;
    // Below 2^-31 s the value rounds to zero nanoseconds.
    if (seconds >= 0x1p-31) {
        // seconds = mantissa * 2^exponent exactly; the nanoseconds of the
        // fraction are rounded in integer arithmetic, never in floating point.
        const std::uint64_t bits = std::bit_cast<std::uint64_t>(seconds);
        // The exponent bias is 1023, plus 52 for the mantissa bits, so the value is mantissa *
        // 2^exponent. For 1.5, mantissa is 3 * 2^51 and exponent is -52.
        const auto biased = static_cast<int>((bits >> 52) & 0x7FF);
        const std::uint64_t mantissa = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
        const int exponent = biased - 1075;
        if (exponent >= 0) {
            // The value is a whole number here, and since it is below 2^64 the shift keeps all its
            // bits.
            whole = mantissa << exponent;
        } else {
            const int shift = -exponent;  // at most 52 + 31
            // A shift of 64 or more means the value is below 2^-11 s, so all of the mantissa is
            // fraction.
            whole = shift >= 64 ? 0 : mantissa >> shift;
            const unsigned __int128 fraction = shift >= 64 ? mantissa : mantissa & ((std::uint64_t{1} << shift) - 1);
            // The product stays below 2^83, which fits in 128 bits. For 1.5, the fraction 2^51
            // scaled and shifted by 52 gives n = 500000000.
            const unsigned __int128 scaled = fraction * 1'000'000'000u;
            unsigned __int128 n = scaled >> shift;
            const unsigned __int128 rest = scaled - (n << shift);
            const unsigned __int128 half = static_cast<unsigned __int128>(1) << (shift - 1);
            // The fraction is rounded by comparing the remainder to half of 2^shift, with ties
            // going to an even n.
            if (rest > half || (rest == half && (n & 1) != 0)) ++n;
            // Rounding can reach a full second: 0.9999999999 gives whole 1 and 0 nanoseconds.
            if (n == 1'000'000'000u) {
                ++whole;
                n = 0;
            }
            nanos = static_cast<std::uint32_t>(n);
        }
    }
    if (whole > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
        raise_fault("overflow when adding duration to instant");
    return Instant{static_cast<std::int64_t>(whole), nanos};
}

SerTiming SerTiming::make(const Timing& timing) {
    SerTiming r;
    r.start = seconds_since_epoch(timing.start);
    r.end = seconds_since_epoch(timing.end);
    r.qpu = timing.qpu;
    return r;
}

SerTiming SerTiming::parse(ByteView bytes) {
    SerTiming r;
    decode_record([&] { parse_message(bytes, "SerTiming", [&](Field& f) { r.read_field(f); }); });
    return r;
}

void SerTiming::read_field(Field& f) {
    // Unknown tags are skipped, as are repeated ones, where the last value wins.
    switch (f.tag) {
    case 1: start = f.dbl("start"); break;
    case 2: end = f.dbl("end"); break;
    case 3: qpu = f.dbl("qpu"); break;
    default: f.skip();
    }
}

Timing SerTiming::extract() const {
    Timing timing;
    timing.start = instant_after_epoch(start);
    timing.end = instant_after_epoch(end);
    timing.qpu = qpu;
    return timing;
}

Bytes encode_timing(const Timing& timing) { return encode(SerTiming::make(timing)); }

Timing decode_timing(ByteView bytes) { return SerTiming::parse(bytes).extract(); }

Pending<SerTiming> read_nested_timing(Field& f, std::string_view name) {
    return read_nested(f, name, "SerTiming", SerTiming(), [](SerTiming& r, Field& g) { r.read_field(g); });
}

}  // namespace vexa::ser
