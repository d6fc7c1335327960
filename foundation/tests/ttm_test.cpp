// Time values: day numbers against the civil calendar, the calendar switch, shifts, differences and layouts.
#include "foundation/ttm.h"

#include <gtest/gtest.h>

#include <chrono>
#include <limits>
#include <sstream>

namespace {

// Exercises the two forms a Ttm holds side by side: calendar fields, and a day number with seconds
// of the day. FromFields derives the numbers from the fields and ToFields does the reverse, so
// whoever changes one form must call the matching method before using the other. Shifts and
// differences work on the numbers, Parse and Format on the fields. Day 0 is 1 January 1900, and
// earlier days are negative.
quon::Ttm Make(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    quon::Ttm t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    t.FromFields();
    return t;
}

} // namespace

TEST(Ttm, DefaultIsDayZero) {
    quon::Ttm t;
    EXPECT_EQ(t.dayNumber, 0);
    EXPECT_EQ(t.secondsOfDay, 0);
    EXPECT_EQ(t.julianDate, 2415020.5);
    // The stray year is overwritten, which shows that ToFields goes by the day number and ignores
    // what the fields held.
    t.year = 1234;
    t.ToFields();
    EXPECT_EQ(t.year, 1900);
    EXPECT_EQ(t.month, 1);
    EXPECT_EQ(t.day, 1);
    std::ostringstream os;
    os << t;
    EXPECT_EQ(os.str(), "1-1-1900.0h0m0s");
}

TEST(Ttm, DayNumbersMatchTheProlepticCivilCalendar) {
    using namespace std::chrono;
    const sys_days epoch = year_month_day{year{1900}, month{1}, day{1}};
    struct Case {
        // The dates sit around the leap rules: 2000 has a 29 February, 1900 and 2100 have none,
        // and the last day of 1899 is the first negative number.
        int y, m, d;
    } fixed[] = {{2000, 2, 29}, {1899, 12, 31}, {1900, 3, 1}, {1583, 1, 1}, {2100, 3, 1}, {9999, 12, 31}};
    for (const auto& c : fixed) {
        SCOPED_TRACE(c.y * 10000 + c.m * 100 + c.d);
        const quon::Ttm t = Make(c.y, c.m, c.d);
        const sys_days s =
            year_month_day{year{c.y}, month{static_cast<unsigned>(c.m)}, day{static_cast<unsigned>(c.d)}};
        EXPECT_EQ(t.dayNumber, (s - epoch).count());
        EXPECT_EQ(t.julianDate, t.dayNumber + 2415020.5);
    }
    // 100 years of 365 days plus 24 leap days lead to 1 January 2000 as day 36524; 31 + 28 more
    // give 36583. Noon is 12 * 3600 = 43200.
    EXPECT_EQ(Make(2000, 2, 29, 12).dayNumber, 36583);
    EXPECT_EQ(Make(2000, 2, 29, 12).secondsOfDay, 43200);
    EXPECT_EQ(Make(1899, 12, 31).dayNumber, -1);

    // Every Gregorian day from 1583 to 2300 maps to its civil date and back.
    const sys_days first = year_month_day{year{1583}, month{1}, day{1}};
    const sys_days last = year_month_day{year{2300}, month{1}, day{1}};
    for (sys_days s = first; s < last; s += days{1}) {
        const year_month_day ymd{s};
        quon::Ttm t;
        t.dayNumber = static_cast<std::int32_t>((s - epoch).count());
        t.ToFields();
        ASSERT_EQ(t.year, static_cast<int>(ymd.year()));
        ASSERT_EQ(t.month, static_cast<int>(static_cast<unsigned>(ymd.month())));
        ASSERT_EQ(t.day, static_cast<int>(static_cast<unsigned>(ymd.day())));
        // FromFields overwrites the day number, so the old one is kept for the comparison.
        const std::int32_t dn = t.dayNumber;
        t.FromFields();
        ASSERT_EQ(t.dayNumber, dn);
    }
}

// Day numbers run on without a gap across the switch; only the calendar date jumps.
TEST(Ttm, JulianCalendarBeforeTheSwitch) {
    // 1582-10-04 (Julian) was followed by 1582-10-15 (Gregorian).
    const quon::Ttm before = Make(1582, 10, 4);
    quon::Ttm after = before;
    after.AddDays(1);
    after.ToFields();
    EXPECT_EQ(after.year, 1582);
    EXPECT_EQ(after.month, 10);
    EXPECT_EQ(after.day, 15);
    // Julian dates round-trip too: 1000-02-29 existed there.
    const quon::Ttm leap = Make(1000, 2, 29);
    // Year 1000 is divisible by 100 but not by 400, so its 29 February exists only under the
    // Julian rule. Only the day number is handed over, so the date must be worked out again.
    quon::Ttm back;
    back.dayNumber = leap.dayNumber;
    back.ToFields();
    EXPECT_EQ(back.year, 1000);
    EXPECT_EQ(back.month, 2);
    EXPECT_EQ(back.day, 29);
}

TEST(Ttm, ShiftsKeepSecondsOfDayInRange) {
    quon::Ttm t;
    t.dayNumber = 100;
    t.secondsOfDay = 300;
    // 300 - 600 = -300 is below zero, so one day is borrowed: day 99 and 86400 - 300 = 86100
    // seconds, which is 23:55:00.
    t.AddSeconds(-600);
    EXPECT_EQ(t.dayNumber, 99);
    EXPECT_EQ(t.secondsOfDay, 86100);
    t.ToFields();
    EXPECT_EQ(t.hour, 23);
    EXPECT_EQ(t.minute, 55);
    EXPECT_EQ(t.second, 0);
    t.AddSeconds(86400);
    EXPECT_EQ(t.dayNumber, 100);
    EXPECT_EQ(t.secondsOfDay, 86100);
    // The result is the change in days. Starting at 86100, the shift leaves -1 second after three
    // whole days, so a fourth is borrowed: 100 - 4 = 96 and 86399 seconds.
    EXPECT_EQ(t.AddSeconds64(-3 * std::int64_t{86400} - 86101), -4);
    EXPECT_EQ(t.dayNumber, 96);
    EXPECT_EQ(t.secondsOfDay, 86399);
    EXPECT_EQ(t.AddSeconds64(1), 1);
    EXPECT_EQ(t.dayNumber, 97);
    EXPECT_EQ(t.secondsOfDay, 0);
    EXPECT_EQ(t.AddSeconds64(86399), 0);
    EXPECT_EQ(t.secondsOfDay, 86399);
    t.AddDays(-97);
    EXPECT_EQ(t.dayNumber, 0);
}

TEST(Ttm, DifferencesAndOrder) {
    const quon::Ttm a = Make(1900, 1, 2, 0, 0, 0);
    const quon::Ttm b = Make(1900, 1, 1, 23, 59, 59);
    EXPECT_EQ(a.DiffSeconds(b), 1);
    EXPECT_EQ(b.DiffSeconds(a), -1);
    // One second apart, yet one day: DiffDays subtracts the day numbers and does not count full
    // 24-hour spans.
    EXPECT_EQ(a.DiffDays(b), 1);
    EXPECT_TRUE(a.IsLater(b));
    EXPECT_FALSE(b.IsLater(a));
    EXPECT_FALSE(a.IsLater(a));
    // 100 years do not fit 32-bit seconds; the difference stops at the limit instead of wrapping.
    const quon::Ttm far = Make(2000, 1, 1);
    EXPECT_EQ(far.DiffSeconds(quon::Ttm{}), std::numeric_limits<std::int32_t>::max());
    EXPECT_EQ(quon::Ttm{}.DiffSeconds(far), std::numeric_limits<std::int32_t>::min());
}

// Each field is read at a fixed offset, so the separators may be anything and a blank may stand
// for a leading zero. Digits end at the first other character: "20a5" gives year 20 and "xx" gives
// 0. A missing part is 0 as well, even for month and day, so the result need not be a real date.
// The return value is the seconds of the day.
TEST(Ttm, ParseReadsFixedPositions) {
    struct Case {
        const char* text;
        int y, mo, d, h, mi, s;
    } cases[] = {
        {"1999-12-31 23:59:59", 1999, 12, 31, 23, 59, 59},
        {"2005-03-14 09:05:00", 2005, 3, 14, 9, 5, 0},
        {"2005/03/14T 9x 5x 7", 2005, 3, 14, 9, 5, 7},
        {"2005-03-14", 2005, 3, 14, 0, 0, 0},
        {"", 0, 0, 0, 0, 0, 0},
        {"20a5-1x-xx 10:7", 20, 1, 0, 10, 7, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        quon::Ttm t;
        const std::int32_t sod = t.Parse(c.text);
        EXPECT_EQ(t.year, c.y);
        EXPECT_EQ(t.month, c.mo);
        EXPECT_EQ(t.day, c.d);
        EXPECT_EQ(t.hour, c.h);
        EXPECT_EQ(t.minute, c.mi);
        EXPECT_EQ(t.second, c.s);
        EXPECT_EQ(sod, c.h * 3600 + c.mi * 60 + c.s);
    }
}

TEST(Ttm, FormatLayouts) {
    const quon::Ttm t = Make(2005, 3, 14, 9, 7, 3);
    struct Case {
        int kind;
        const char* text;
    } cases[] = {
        {1, "09h"},
        {2, "09h07m"},
        {3, "09h07m03s"},
        {4, "14-03-05"},
        {5, "14-03-05 09h"},
        {10, "14-03-2005 09h07m03s"},
        {11, "14/03 09:07:03"},
        {7, "???"},
        {0, "???"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(t.Format(c.kind), c.text);
    }
    EXPECT_EQ(quon::Ttm{}.Format(10), "01-01-1900 00h00m00s");
    EXPECT_EQ(Make(2000, 3, 5, 9, 7, 3).Format(11), "05/03 09:07:03");
}

TEST(Ttm, NowGivesConsistentNumbers) {
    quon::Ttm t;
    t.Now();
    EXPECT_GE(t.year, 2000);
    // The current time cannot be predicted, so the test checks agreement instead: the fields
    // worked out again from the numbers must equal those Now stored.
    quon::Ttm copy = t;
    copy.ToFields();
    EXPECT_EQ(copy.year, t.year);
    EXPECT_EQ(copy.month, t.month);
    EXPECT_EQ(copy.day, t.day);
    EXPECT_EQ(copy.hour, t.hour);
    EXPECT_EQ(copy.minute, t.minute);
    EXPECT_EQ(copy.second, t.second);
}
