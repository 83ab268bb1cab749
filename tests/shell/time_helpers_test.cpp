/*
 * Checks the conversion between signed 32-bit seconds since 1970 and SYSTEMTIME fields, with no
 * time zone shift. One table runs both ways through ordinary dates and the limits of the range;
 * the other covers wrapping, fractions and impossible dates. An invalid date converts to 0, the
 * same number as the start of 1970, so only IsValidSystemTime tells the two apart.
 */
#include "shell/time_helpers.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Nothing is checked here, so the tables can build a month 13. wDayOfWeek stays 0, which means the
// conversion to seconds must not depend on it.
SYSTEMTIME At(int year, int month, int day, int hour, int minute, int second, int ms = 0) {
    SYSTEMTIME t{};
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    t.wMilliseconds = static_cast<WORD>(ms);
    return t;
}

TEST(TimeHelpers, SecondsAndCalendarBothWays) {
    const struct {
        std::int32_t seconds;
        SYSTEMTIME time;
        // Counted from Sunday as 0, so Thursday, 1 January 1970, is 4.
        int dayOfWeek;
    } cases[] = {
        {0, At(1970, 1, 1, 0, 0, 0), 4},
        {-1, At(1969, 12, 31, 23, 59, 59), 3},
        {951782400, At(2000, 2, 29, 0, 0, 0), 2},  // leap day
        {1483228800, At(2017, 1, 1, 0, 0, 0), 0},
        {2147483647, At(2038, 1, 19, 3, 14, 7), 2},
        {INT32_MIN, At(1901, 12, 13, 20, 45, 52), 5},
        {1709251199, At(2024, 2, 29, 23, 59, 59), 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seconds);
        SYSTEMTIME t;
        // Filling with 0xFF makes a field that the conversion leaves unwritten show up as 65535.
        std::memset(&t, 0xFF, sizeof t);
        SecondsToSystemTime(c.seconds, &t);
        EXPECT_EQ(t.wYear, c.time.wYear);
        EXPECT_EQ(t.wMonth, c.time.wMonth);
        EXPECT_EQ(t.wDay, c.time.wDay);
        EXPECT_EQ(t.wHour, c.time.wHour);
        EXPECT_EQ(t.wMinute, c.time.wMinute);
        EXPECT_EQ(t.wSecond, c.time.wSecond);
        EXPECT_EQ(t.wMilliseconds, 0);
        EXPECT_EQ(t.wDayOfWeek, c.dayOfWeek);
        // 12345 is no expected result, so a match proves that out was written.
        std::int32_t out = 12345;
        EXPECT_EQ(SystemTimeToSeconds(c.time, &out), c.seconds);
        EXPECT_EQ(out, c.seconds);
    }
}

TEST(TimeHelpers, CalendarEdgesAndInvalidDates) {
    const struct {
        const char* what;
        SYSTEMTIME time;
        bool valid;
        std::int32_t seconds;
    } cases[] = {
        {"one second past 2038 wraps to 32 bits", At(2038, 1, 19, 3, 14, 8), true, INT32_MIN},
        {"fraction before 1970 truncates toward zero", At(1969, 12, 31, 23, 59, 59, 500), true, 0},
        {"fraction after 1970 truncates", At(1970, 1, 1, 0, 0, 1, 999), true, 1},
        {"29 February of a common year", At(2017, 2, 29, 0, 0, 0), false, 0},
        {"29 February 1900", At(1900, 2, 29, 0, 0, 0), false, 0},
        {"month 13", At(2017, 13, 1, 0, 0, 0), false, 0},
        {"day 0", At(2017, 1, 0, 0, 0, 0), false, 0},
        {"hour 24", At(2017, 1, 1, 24, 0, 0), false, 0},
        {"second 60", At(2017, 1, 1, 0, 0, 60), false, 0},
        {"1000 ms", At(2017, 1, 1, 0, 0, 0, 1000), false, 0},
        {"year 1600", At(1600, 1, 1, 0, 0, 0), false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Validity needs its own check: 23:59:59.500 is half a second before 1970 and truncates to
        // 0, yet it is valid.
        EXPECT_EQ(IsValidSystemTime(c.time), c.valid);
        std::int32_t out = 12345;
        EXPECT_EQ(SystemTimeToSeconds(c.time, &out), c.seconds);
        EXPECT_EQ(out, c.seconds);
    }
    // The out pointer is optional; with null the result comes only as the return value.
    EXPECT_EQ(SystemTimeToSeconds(At(2017, 1, 1, 0, 0, 0), nullptr), 1483228800);
}

}  // namespace
