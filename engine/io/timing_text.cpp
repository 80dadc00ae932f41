/*
 * Writes a timing's printed form. Start and end are written as UTC timestamps built by hand from
 * the second count, and qpu in the shared number form or as "None". append_rfc3339 splits seconds
 * into a day count and a second of day, turns the days into a civil date, then appends year,
 * month, day, time and a trimmed fraction. fmt and dbg give the same text.
 */
#include "engine/io/timing_text.hpp"

#include "engine/unwind/decimal.hpp"
#include "engine/types/number_text.hpp"

namespace vexa {
namespace {

// Expects 0..99, since the two digits come directly from /10 and %10.
void append_two_digits(std::string& out, std::int64_t value) {
    out += static_cast<char>('0' + value / 10);
    out += static_cast<char>('0' + value % 10);
}

// The civil date of a day count from 1970-01-01, in the proleptic Gregorian
// calendar. Works for every day count a 64-bit second count gives.
struct Date {
    std::int64_t year;
    std::int64_t month;
    std::int64_t day;
};

// Shifts the epoch to 0000-03-01 so leap days fall at the end of a counting year, then works in
// 400-year eras of 146097 days. Example: days 0 becomes 719468, giving era 4, day_of_era 135080,
// year_of_era 369, day_of_year 306 and mp 10, which is 1970-01-01.
Date civil_from_days(std::int64_t days) {
    days += 719468;  // days from 0000-03-01
    // Subtracting 146096 makes the division round down for negative days.
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t day_of_era = days - era * 146097;  // [0, 146096]
    const std::int64_t year_of_era =
        (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;  // [0, 399]
    const std::int64_t day_of_year =
        day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);  // [0, 365]
    const std::int64_t mp = (5 * day_of_year + 2) / 153;                         // [0, 11]
    const std::int64_t day = day_of_year - (153 * mp + 2) / 5 + 1;
    const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
    // Year counting starts in March, so January and February belong to the next civil year.
    const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
    return {year, month, day};
}

}  // namespace

void append_rfc3339(std::string& out, const Instant& instant) {
    // Floor division, so instants before 1970 count back from midnight.
    std::int64_t days = instant.seconds / 86400;
    std::int64_t second_of_day = instant.seconds % 86400;
    // The C++ remainder keeps the dividend's sign, so a negative remainder borrows a day. For
    // example, -1 second gives day -1 at second 86399, which is 1969-12-31T23:59:59.
    if (second_of_day < 0) {
        second_of_day += 86400;
        days -= 1;
    }
    const Date date = civil_from_days(days);
    std::int64_t year = date.year;
    // The year is padded to four digits after any sign: 5 gives "0005" and -5 gives "-0005".
    if (year < 0) {
        out += '-';
        year = -year;
    }
    const std::string year_text = decimal(year);
    if (year_text.size() < 4) out.append(4 - year_text.size(), '0');
    out += year_text;
    out += '-';
    append_two_digits(out, date.month);
    out += '-';
    append_two_digits(out, date.day);
    out += 'T';
    append_two_digits(out, second_of_day / 3600);
    out += ':';
    append_two_digits(out, second_of_day / 60 % 60);
    out += ':';
    append_two_digits(out, second_of_day % 60);
    if (instant.nanoseconds != 0) {
        // The nanoseconds are padded to nine digits, then trailing zeros are dropped: 250000000
        // gives ".25", and a value that reduces to 0 writes no fraction.
        std::string fraction = decimal(instant.nanoseconds % 1'000'000'000u);
        fraction.insert(0, 9 - fraction.size(), '0');
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        if (!fraction.empty()) {
            out += '.';
            out += fraction;
        }
    }
    out += 'Z';
}

void append_seconds(std::string& out, const Duration& duration) { append_number(out, duration.as_seconds()); }

void fmt(std::string& out, const Timing& timing, const FormatOpt&) {
    out += "Timing(start=";
    append_rfc3339(out, timing.start);
    out += ", stop=";
    append_rfc3339(out, timing.end);
    out += ", qpu=";
    if (timing.qpu)
        append_number(out, *timing.qpu);
    else
        out += "None";
    out += ')';
}

void dbg(std::string& out, const Timing& timing, const FormatOpt& opt) { fmt(out, timing, opt); }

}  // namespace vexa
