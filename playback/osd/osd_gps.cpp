/*
 * Checks one RMC sentence step by step and turns it into a map-corrected position, then steadies
 * and formats that position. ReadGpsFix works with unsigned degrees and separate hemisphere
 * letters. GpsJumpFilter may then replace the degrees, and only after that should FinishGpsTexts
 * write them as text. TrackPointGate is independent of these and remembers just the last point it
 * let pass.
 */
#include "playback/osd/osd_gps.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace {

constexpr int kSentenceSize = 1024;
constexpr double kMaxSpeedKnots = 1000.0;

// A whole field as a finite number; false for an empty, partly numeric or non-finite text.
bool ParseNumber(const char* text, double* value) {
    const char* end = text + std::strlen(text);
    if (text == end) return false;
    double v = 0;
    const auto [ptr, ec] = std::from_chars(text, end, v);
    // from_chars stops at the first character that does not fit, so "12.3x" fails on `ptr != end`.
    // It does accept "inf" and "nan", hence the isfinite test.
    if (ec != std::errc() || ptr != end || !std::isfinite(v)) return false;
    *value = v;
    return true;
}

// ddmm.mmmm (dddmm.mmmm) to degrees, for values from 0 up to `maxDegrees` degrees only.
bool NmeaToDegrees(const char* text, double maxDegrees, double* degrees) {
    double v = 0;
    // A coarse bound, 9100 for latitude, that also keeps the cast to long in range; the exact
    // limit is tested after the conversion, where 9030 gives 90.5 and is refused.
    if (!ParseNumber(text, &v) || v < 0 || v >= (maxDegrees + 1) * 100) return false;
    // The digits above the last two before the point are degrees, the rest minutes: 3112.5 is 31
    // degrees and 12.5 / 60, so 31.208333.
    const long whole = static_cast<long>(v) / 100;
    const double d = whole + (v - 100.0 * whole) / 60.0;
    if (d > maxDegrees) return false;
    *degrees = d;
    return true;
}

// Takes exactly one character, so an empty, longer or lower-case text is refused.
bool Hemisphere(const char* text, char a, char b, char* letter) {
    if (text[0] == 0 || text[1] != 0 || (text[0] != a && text[0] != b)) return false;
    *letter = text[0];
    return true;
}

bool Near(double lon1, double lat1, double lon2, double lat2) {
    return std::fabs(lon1 - lon2) <= 1.0 && std::fabs(lat1 - lat2) <= 2.0;
}

void WriteSigned(char (&out)[kGpsTextSize], char sign, double degrees) {
    // Sign and NUL are written first, so a failed conversion leaves the bare sign. to_chars adds
    // no NUL itself, which is why `end` keeps the last byte free; 31.2 comes out as "+31.200000".
    std::snprintf(out, sizeof out, "%c", sign);
    char* end = out + sizeof out - 1;
    const auto [ptr, ec] = std::to_chars(out + 1, end, degrees, std::chars_format::fixed, 6);
    *(ec == std::errc() ? ptr : out + 1) = 0;
}

// Field n (0 = the sentence's name) of an NMEA sentence of at most `length` bytes, up to its
// NUL, cut to `size` - 1 characters.
void SentenceField(const char* sentence, int length, int n, char* out, std::size_t size) {
    // Commas are counted up to field n, and a sentence with fewer fields gives an empty text.
    std::size_t used = 0;
    int field = 0;
    for (int i = 0; i < length && sentence[i] != 0 && field <= n; ++i) {
        if (sentence[i] == ',') {
            ++field;
        } else if (field == n && used + 1 < size) {
            out[used++] = sentence[i];
        }
    }
    out[used] = 0;
}

// Two decimal digits at `text`; -1 when they are not digits.
int TwoDigits(const char* text) {
    if (text[0] < '0' || text[0] > '9' || text[1] < '0' || text[1] > '9') return -1;
    return (text[0] - '0') * 10 + (text[1] - '0');
}

// The whole second of the RMC time (hhmmss[.ss], field 1) on its date (ddmmyy, field 9, when
// given); -1 without a valid time.
std::int64_t RmcSecond(const char* sentence, int length) {
    char time[16], date[16];
    SentenceField(sentence, length, 1, time, sizeof time);
    SentenceField(sentence, length, 9, date, sizeof date);
    // The length test comes first so that time[6] is known to lie within the text: its NUL after
    // six digits, or the point before a fraction.
    if (std::strlen(time) < 6 || (time[6] != 0 && time[6] != '.')) return -1;
    const int h = TwoDigits(time), m = TwoDigits(time + 2), s = TwoDigits(time + 4);
    // Second 60 is let through for a leap second.
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 60) return -1;
    std::int64_t day = 0;
    if (std::strlen(date) == 6) {
        const int dd = TwoDigits(date), mm = TwoDigits(date + 2), yy = TwoDigits(date + 4);
        // The day is the date read as the number yymmdd, not a count of days: "150324" gives
        // 240315. Later dates of a century give larger values, but differences across days are not
        // elapsed time. Without a usable date the day is 0.
        if (dd >= 0 && mm >= 0 && yy >= 0) day = (yy * 100 + mm) * 100 + dd;
    }
    return day * 86400 + h * 3600 + m * 60 + s;
}

}  // namespace

bool TrackPointGate::IsNew(double longitude, double latitude, std::int64_t second) {
    // Exact comparison is meant: a repeated fix yields the same numbers. A vehicle standing still
    // passes once per new second; if the second is -1 each time, only a changed position passes.
    if (has_ && longitude == lon_ && latitude == lat_ && second == second_) return false;
    has_ = true;
    lon_ = longitude;
    lat_ = latitude;
    second_ = second;
    return true;
}

bool ReadGpsFix(const SeiItem& item, GpsFix* fix) {
    char sentence[kSentenceSize] = {};
    std::memcpy(sentence, item.data, item.length);
    char lat[kGpsTextSize], lon[kGpsTextSize], ns[kGpsTextSize], ew[kGpsTextSize];
    // Everything is gathered here and copied to `fix` at the very end, so an earlier good fix of
    // the same frame outlives a bad sentence.
    GpsFix read;
    if (ParseRmcFields(sentence, item.length, lat, sizeof lat, lon, sizeof lon, ns, sizeof ns, ew,
                       sizeof ew, &read.texts) != 0)
        return false;
    const GpsTexts& t = read.texts;
    if (!t.latitude[0] || !t.longitude[0]) return false;
    if (!NmeaToDegrees(t.longitude, 180.0, &read.longitude) ||
        !NmeaToDegrees(t.latitude, 90.0, &read.latitude))
        return false;
    if (!Hemisphere(t.northSouth, 'N', 'S', &read.northSouth) ||
        !Hemisphere(t.eastWest, 'E', 'W', &read.eastWest))
        return false;
    double speed = 0;
    // An empty speed field is accepted and counts as 0; one that is present must be valid or the
    // whole fix is refused.
    if (t.speed[0] && (!ParseNumber(t.speed, &speed) || speed < 0 || speed > kMaxSpeedKnots))
        return false;
    read.speedKnots = static_cast<float>(speed);
    read.second = RmcSecond(sentence, item.length);

    double lonOut = 0, latOut = 0;
    if (CorrectGpsOffset(read.longitude, read.latitude, t.northSouth, t.eastWest, &lonOut,
                         &latOut) != 0)
        return false;
    if (lonOut == 0.0 || latOut == 0.0) return false;
    read.longitude = lonOut;
    read.latitude = latOut;
    *fix = read;
    return true;
}

// With 113.0 in use, fixes at 120.0, 120.01 and 120.02 give 113.0, 113.0 and then 120.02: the
// third one in a row near its predecessor is believed.
void GpsJumpFilter::Filter(double* longitude, double* latitude) {
    if (!has_ || Near(*longitude, *latitude, lon_, lat_)) {
        has_ = true;
        lon_ = *longitude;
        lat_ = *latitude;
        // A fix near the used position ends any run of candidates, so scattered wild fixes never
        // add up.
        candidates_ = 0;
        return;
    }
    // A jump: a new position is believed only once it holds.
    if (candidates_ > 0 && Near(*longitude, *latitude, candidateLon_, candidateLat_)) {
        ++candidates_;
    } else {
        candidates_ = 1;
    }
    // The candidate follows the newest fix, so each one is compared with its predecessor and a
    // moving vehicle can still complete the run.
    candidateLon_ = *longitude;
    candidateLat_ = *latitude;
    if (candidates_ >= kConsistentFixes) {
        lon_ = *longitude;
        lat_ = *latitude;
        candidates_ = 0;
        return;
    }
    *longitude = lon_;
    *latitude = lat_;
}

void GpsJumpFilter::Reset() {
    // The stored position need not be cleared, as it is not read while has_ is false.
    has_ = false;
    candidates_ = 0;
}

// Overwrites the sentence's own position texts, which ReadGpsFix has already used. The sign comes
// from the hemisphere letter because the degrees carry none.
void FinishGpsTexts(GpsFix* fix) {
    WriteSigned(fix->texts.latitude, fix->northSouth == 'S' ? '-' : '+', fix->latitude);
    WriteSigned(fix->texts.longitude, fix->eastWest == 'W' ? '-' : '+', fix->longitude);
}
