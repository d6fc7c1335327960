// Time values: Julian day formulas of Meeus between calendar fields and day numbers, shifts and layouts.
#include "foundation/ttm.h"

#include <cmath>
#include <cstdio>
#include <ctime>
#include <limits>
#include <ostream>

namespace quon {
namespace {

// Converts between calendar fields and a pair of day number and seconds of day, and does its
// arithmetic on that pair. FromFields derives the pair from the fields, and ToFields does the
// reverse; Now and Parse set the fields and finish with FromFields. AddSeconds64 and AddDays
// change the pair alone, so ToFields must run before Format or Print, which read the fields. Day 0
// is 1 January 1900, and results too large for 32 bits stop at the limits.
constexpr double kJulianOfDayZero = 2415020.5;

// Floor division for negative numerators too, so seconds of day stay in 0..86399.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    // Division truncates towards zero, so -1 / 86400 gives 0 and has to be lowered to -1.
    if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
    return q;
}

// A decimal integer conversion within [first, first + count) of the text: blanks, a sign, digits.
std::int32_t GroupValue(std::string_view text, std::size_t first, std::size_t count) {
    // substr throws when it starts beyond the end, so a group missing from a short text gives 0
    // here.
    if (first >= text.size()) return 0;
    const std::string_view g = text.substr(first, count);
    std::size_t i = 0;
    while (i < g.size() &&
           (g[i] == ' ' || g[i] == '\t' || g[i] == '\n' || g[i] == '\r' || g[i] == '\f' || g[i] == '\v'))
        ++i;
    bool negative = false;
    if (i < g.size() && (g[i] == '+' || g[i] == '-')) negative = g[i++] == '-';
    std::int32_t v = 0;
    for (; i < g.size() && g[i] >= '0' && g[i] <= '9'; ++i)
        v = v * 10 + (g[i] - '0');
    return negative ? -v : v;
}

// Fields are unchecked, so conversions saturate rather than overflow.
std::int32_t Saturate(double v) {
    constexpr double lo = std::numeric_limits<std::int32_t>::min();
    constexpr double hi = std::numeric_limits<std::int32_t>::max();
    // Written as a negation so that NaN ends here too instead of reaching the cast.
    if (!(v >= lo)) return std::numeric_limits<std::int32_t>::min();
    if (v > hi) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v);
}

std::int32_t Saturate(std::int64_t v) {
    constexpr std::int64_t lo = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t hi = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(v < lo ? lo : (v > hi ? hi : v));
}

} // namespace

std::int32_t Ttm::FromFields() {
    double y = year, m = month;
    // January and February count as months 13 and 14 of the year before, which puts the leap day
    // at the end of the counted year.
    if (month < 3) {
        y = year - 1;
        m = month + 12;
    }
    double b = 0;
    // The Gregorian correction for century years. For 1 January 2000, y is 1999 and m is 13, so a
    // = 19 and b = -13; the Julian date becomes 2451544.5 and the day number 36524.
    if (year >= 1583) {
        const double a = std::floor(y / 100);
        b = 2 - a + std::floor(a / 4);
    }
    julianDate = std::floor(365.25 * (y + 4716)) + std::floor(30.6001 * (m + 1)) + day + b - 1524.5;
    dayNumber = Saturate(julianDate - kJulianOfDayZero);
    // An hour of 25 is not carried into the day but gives 90000 seconds; AddSeconds64(0) would
    // turn that into one more day and 3600 seconds.
    secondsOfDay = Saturate(std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second);
    return secondsOfDay;
}

void Ttm::ToFields() {
    julianDate = dayNumber + kJulianOfDayZero;
    const double z = std::floor(julianDate + 0.5);
    double a = z;
    if (z > 2299160) {
        const double alpha = std::floor((z - 1867216.25) / 36524.25);
        a = z + 1 + alpha - std::floor(alpha / 4);
    }
    const double b = a + 1524;
    const double c = std::floor((b - 122.1) / 365.25);
    const double d = std::floor(365.25 * c);
    const double e = std::floor((b - d) / 30.6001);
    day = Saturate(b - d - std::floor(30.6001 * e));
    // Undoes the month shift of FromFields: day number 36524 leads to e = 14 and c = 6715, thus
    // month 1 and, by the year line below, 2000.
    month = Saturate(e < 14 ? e - 1 : e - 13);
    year = Saturate(month > 2 ? c - 4716 : c - 4715);
    second = secondsOfDay % 60;
    minute = (secondsOfDay / 60) % 60;
    hour = (secondsOfDay / 3600) % 24;
}

void Ttm::Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, so 104 gives 2004; values below 95 are moved on by a century, and
    // 5 gives 2005.
    year = local.tm_year + 1900 + (local.tm_year < 95 ? 100 : 0);
    month = local.tm_mon + 1;
    day = local.tm_mday;
    hour = local.tm_hour;
    minute = local.tm_min;
    second = local.tm_sec;
    FromFields();
}

// Fields are taken from fixed positions, as in "2004-03-05 09:07:03", and the separators are not
// looked at. A date alone gives time 0. The result is the seconds of day, not a sign of success.
std::int32_t Ttm::Parse(std::string_view text) {
    year = GroupValue(text, 0, 4);
    month = GroupValue(text, 5, 2);
    day = GroupValue(text, 8, 2);
    hour = GroupValue(text, 11, 2);
    minute = GroupValue(text, 14, 2);
    second = GroupValue(text, 17, 2);
    return FromFields();
}

std::string Ttm::Format(int kind) const {
    char buf[128];
    switch (kind) {
    case 1:
        std::snprintf(buf, sizeof buf, "%2dh", hour);
        break;
    case 2:
        std::snprintf(buf, sizeof buf, "%2dh%2dm", hour, minute);
        break;
    case 3:
        std::snprintf(buf, sizeof buf, "%2dh%2dm%2ds", hour, minute, second);
        break;
    case 4:
        std::snprintf(buf, sizeof buf, "%2d-%2d-%2d", day, month, year % 100);
        break;
    case 5:
        std::snprintf(buf, sizeof buf, "%2d-%2d-%2d.%2dh", day, month, year % 100, hour);
        break;
    case 10:
        // 5 March 2004, 9:07:03 is first " 5- 3-2004. 9h 7m 3s" and ends as "05-03-2004
        // 09h07m03s".
        std::snprintf(buf, sizeof buf, "%2d-%2d-%4d.%2dh%2dm%2ds", day, month, year, hour, minute, second);
        break;
    case 11:
        std::snprintf(buf, sizeof buf, "%2d/%2d.%2d:%2d:%2d", day, month, hour, minute, second);
        break;
    default:
        return "???";
    }
    // Padding blanks become zeros first; only then do the points turn into the blanks of the layout.
    std::string s = buf;
    for (char& ch : s)
        if (ch == ' ') ch = '0';
    for (char& ch : s)
        if (ch == '.') ch = ' ';
    return s;
}

// Unlike Format, this neither pads nor replaces the point: 5-3-2004.9h7m3s.
void Ttm::Print(std::ostream& os) const {
    os << day << '-' << month << '-' << year << '.' << hour << 'h' << minute << 'm' << second << 's';
}

std::int64_t Ttm::AddSeconds64(std::int64_t count) {
    const std::int64_t t = std::int64_t{secondsOfDay} + count;
    // Rounding down keeps the seconds from turning negative: one second before midnight gives t =
    // -1, days = -1 and 86399 seconds of the previous day.
    const std::int64_t days = FloorDiv(t, 86400);
    secondsOfDay = static_cast<std::int32_t>(t - 86400 * days);
    dayNumber = Saturate(std::int64_t{dayNumber} + days);
    return days;
}

void Ttm::AddDays(std::int32_t count) {
    dayNumber = Saturate(std::int64_t{dayNumber} + count);
}

// Positive when this time is the later one. Differences beyond about 24855 days stop at the 32-bit
// limits.
std::int32_t Ttm::DiffSeconds(const Ttm& other) const {
    const std::int64_t d = (std::int64_t{dayNumber} - other.dayNumber) * 86400 +
                           (std::int64_t{secondsOfDay} - other.secondsOfDay);
    return Saturate(d);
}

// Compares day numbers only, so 23:59 and 00:01 of the next day are one day apart.
std::int32_t Ttm::DiffDays(const Ttm& other) const {
    return Saturate(std::int64_t{dayNumber} - other.dayNumber);
}

std::ostream& operator<<(std::ostream& os, const Ttm& t) {
    t.Print(os);
    return os;
}

} // namespace quon
