#pragma once
// The stored record of a run's timing, `SerTiming`, nested in solution
// records: 1 start and 2 end (seconds since the Unix epoch, as doubles, left
// out when 0.0), 3 qpu (written whenever present). A full record is 27 bytes.
//
// Doubles hold present-day instants to about a quarter of a microsecond, so
// nanoseconds do not survive exactly. Reading a negative, NaN or too large
// number of seconds is an internal fault: no writer produces one.

#include <optional>

#include "engine/core/timing.hpp"
#include "engine/serializer/wire.hpp"
#include "engine/serializer/wire_reader.hpp"

namespace vexa::ser {

struct SerTiming {
    double start = 0.0;
    double end = 0.0;
    std::optional<double> qpu;

    // An instant before the epoch is an internal fault.
    static SerTiming make(const Timing& timing);
    static SerTiming parse(ByteView bytes);
    // Reads one field of the record.
    void read_field(Field& f);
    Timing extract() const;

    template <class Sink>
    void emit(Sink& sink) const {
        sink.dbl(1, start);
        sink.dbl(2, end);
        sink.optional_dbl(3, qpu);
    }
};

Bytes encode_timing(const Timing& timing);
Timing decode_timing(ByteView bytes);
// The record nested in field `f` (of a solution), read as it arrives; the
// timing is built from it in its turn.
Pending<SerTiming> read_nested_timing(Field& f, std::string_view name);

// The instant `seconds` after the epoch, to the nearest nanosecond (ties to
// even). Internal faults for a negative value, NaN, infinity, 2^64 and more,
// and seconds beyond the range of an instant.
Instant instant_after_epoch(double seconds);

}  // namespace vexa::ser
