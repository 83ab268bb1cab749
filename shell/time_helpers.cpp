/*
 * Converts between 32-bit seconds and calendar fields by way of a day count from 1970-01-01. Both
 * directions count years from March, so a leap day falls at the year's end and one formula gives
 * the month starts. Towards seconds, the fields are validated before any arithmetic.
 */
#include "shell/time_helpers.h"

namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

bool IsLeapYear(std::int64_t year) {
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(std::int64_t year, int month) {
    static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// Days from 1970-01-01 to the date, for the proleptic Gregorian calendar (era arithmetic).
std::int64_t DaysFromCivil(std::int64_t year, int month, int day) {
    // January and February belong to the year before: 1970-01-01 becomes year 1969, dayOfYear 306,
    // and the sum comes to 719468 - 719468 = 0.
    year -= month <= 2;
    std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    std::int64_t yearOfEra = year - era * 400;
    std::int64_t dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

void CivilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) {
    days += 719468;
    std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    std::int64_t dayOfEra = days - era * 146097;
    // Takes the leap days out before dividing by 365; the era's last day, 146096, gives 145999 /
    // 365 = 399, not 400.
    std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    std::int64_t monthIndex = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * monthIndex + 2) / 5 + 1);
    month = static_cast<int>(monthIndex < 10 ? monthIndex + 3 : monthIndex - 9);
    year = yearOfEra + era * 400 + (month <= 2);
}

}  // namespace

void SecondsToSystemTime(std::int32_t seconds, SYSTEMTIME* out) {
    if (!out) return;
    std::int64_t s = seconds;
    std::int64_t days = s / kSecondsPerDay;
    std::int64_t rest = s % kSecondsPerDay;
    // Division truncates toward zero, so a negative rest borrows a day: -1 becomes day -1, rest
    // 86399, which is 1969-12-31 23:59:59.
    if (rest < 0) {
        rest += kSecondsPerDay;
        --days;
    }
    std::int64_t year = 0;
    int month = 0;
    int day = 0;
    CivilFromDays(days, year, month, day);
    out->wYear = static_cast<WORD>(year);
    out->wMonth = static_cast<WORD>(month);
    out->wDay = static_cast<WORD>(day);
    // days % 7 may be as low as -6; adding 11 keeps it positive and puts day 0 at 4.
    out->wDayOfWeek = static_cast<WORD>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    out->wHour = static_cast<WORD>(rest / 3600);
    out->wMinute = static_cast<WORD>(rest / 60 % 60);
    out->wSecond = static_cast<WORD>(rest % 60);
    out->wMilliseconds = 0;
}

bool IsValidSystemTime(const SYSTEMTIME& t) {
    if (t.wYear < 1601 || t.wYear > 30827) return false;
    if (t.wMonth < 1 || t.wMonth > 12) return false;
    // The month must already be in 1..12 here, as it indexes the table of month lengths.
    if (t.wDay < 1 || t.wDay > DaysInMonth(t.wYear, t.wMonth)) return false;
    return t.wHour < 24 && t.wMinute < 60 && t.wSecond < 60 && t.wMilliseconds < 1000;
}

std::int32_t SystemTimeToSeconds(SYSTEMTIME t, std::int32_t* out) {
    std::int32_t result = 0;
    if (IsValidSystemTime(t)) {
        std::int64_t s = DaysFromCivil(t.wYear, t.wMonth, t.wDay) * kSecondsPerDay +
                         t.wHour * 3600 + t.wMinute * 60 + t.wSecond;
        if (s < 0 && t.wMilliseconds > 0) ++s;  // truncation toward zero of the fraction
        // Beyond 32 bits the value wraps: 2038-01-19 03:14:08 gives -2147483648.
        result = static_cast<std::int32_t>(static_cast<std::uint32_t>(s));
    }
    if (out) *out = result;
    return result;
}
