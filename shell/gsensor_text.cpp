/*
 * Turns a recording's text fields into numbers with scans bounded by the field's capacity, so a
 * field without a NUL is not read past its end. MakeGSensorSample checks its pointers and counters
 * first, then reads each field through GSensorTextValue.
 */
#include "shell/gsensor_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

}  // namespace

double GSensorTextValue(const char* text, std::size_t capacity) {
    if (!text) return 0.0;
    const void* nul = std::memchr(text, '\0', capacity);
    const char* end = nul ? static_cast<const char*>(nul) : text + capacity;
    const char* p = text;
    if (const void* colon = std::memchr(text, ':', static_cast<std::size_t>(end - text))) {
        p = static_cast<const char*>(colon) + 1;
    }
    while (p < end && IsBlank(*p)) ++p;
    bool negative = false;
    // The sign is read here because from_chars takes no leading plus; "x:-0.52" is parsed as 0.52
    // and negated at the return.
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // Otherwise from_chars would take the second minus of "--5" and the result would be 5.
    if (p < end && (*p == '+' || *p == '-')) return 0.0;  // a second sign: no number
    double value = 0.0;
    auto [last, error] = std::from_chars(p, end, value, std::chars_format::general);
    // A number beyond a double's range, "inf" and "nan" count as none: the chart needs numbers.
    if (error != std::errc() || last == p || !std::isfinite(value)) return 0.0;
    return negative ? -value : value;
}

std::optional<GSensorSample> MakeGSensorSample(const char* x, const char* y, const char* z,
                                               std::uint32_t baseCounter,
                                               std::uint32_t currentCounter) {
    // The counter test also keeps the unsigned difference from wrapping: 100 and 103 give index 3.
    if (!x || !y || !z || currentCounter <= baseCounter) return std::nullopt;
    return GSensorSample{GSensorTextValue(x, kGSensorTextSize),
                         GSensorTextValue(y, kGSensorTextSize),
                         GSensorTextValue(z, kGSensorTextSize), currentCounter - baseCounter};
}
