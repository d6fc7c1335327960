// Time values: a calendar date with time of day, kept as fields and as a day number with seconds of day.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>

namespace quon {

// Day 0 is 1900-01-01. Fields are not range-checked: out-of-range values flow through the formulas.
// Dates from the year 1583 on (and Julian days above 2299160) count as Gregorian, earlier ones as Julian.
class Ttm {
public:
    std::int32_t year = 1900;
    std::int32_t month = 1;
    std::int32_t day = 1;
    std::int32_t hour = 0;
    std::int32_t minute = 0;
    std::int32_t second = 0;
    std::int32_t dayNumber = 0;
    std::int32_t secondsOfDay = 0;
    // The astronomical Julian date of the day's midnight: day number + 2415020.5.
    double julianDate = 2415020.5;

    // Fields to numbers; gives the seconds of day.
    std::int32_t FromFields();
    // Numbers to fields.
    void ToFields();
    // The local clock; a clock before 1995 is read as 2000..2094.
    void Now();
    // Fixed positions "YYYY-MM-DD hh:mm:ss"; groups missing from a short text read as 0.
    std::int32_t Parse(std::string_view text);
    // Layouts 1..5, 10 and 11; "???" for any other kind.
    std::string Format(int kind) const;
    // day-month-year.hourhminutemseconds, numbers written plainly.
    void Print(std::ostream& os) const;

    void AddSeconds(std::int32_t count) { AddSeconds64(count); }
    // Gives the whole days carried into the day number.
    std::int64_t AddSeconds64(std::int64_t count);
    void AddDays(std::int32_t count);
    // Differences beyond the 32-bit range are clamped to it.
    std::int32_t DiffSeconds(const Ttm& other) const;
    std::int32_t DiffDays(const Ttm& other) const;
    bool IsLater(const Ttm& other) const {
        return dayNumber > other.dayNumber ||
               (dayNumber == other.dayNumber && secondsOfDay > other.secondsOfDay);
    }
};

std::ostream& operator<<(std::ostream& os, const Ttm& t);

} // namespace quon
