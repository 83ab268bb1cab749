// Wall-clock seconds (32-bit, since 1970-01-01, no time-zone shift: a recorder's local time is
// kept as if it were UTC) and calendar time. Plain calendar arithmetic, safe on any thread.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

// Calendar time, each field 16 bits; day of week 0 is Sunday.
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

void SecondsToSystemTime(std::int32_t seconds, SYSTEMTIME* out);

// True for a date the calendar has (years 1601 to 30827) with a time of day in range; the day
// of week is not looked at.
bool IsValidSystemTime(const SYSTEMTIME& time);

// The seconds of a calendar time, truncated toward zero and taken as 32 bits, also stored
// through out when given. A time that is not valid gives 0 (tell it with IsValidSystemTime).
std::int32_t SystemTimeToSeconds(SYSTEMTIME time, std::int32_t* out);
