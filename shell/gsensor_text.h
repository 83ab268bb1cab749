// The G-sensor texts the video workers hand to the main dialog: "x:0.52" and the like, in
// fixed 32-byte fields of a recording's private data.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

constexpr std::size_t kGSensorTextSize = 32;

// The number in a G-sensor text of at most `capacity` bytes (it need not end in a NUL within
// them): the part after the first ':' (the whole text when there is none), read as a leading
// decimal number after blanks, whatever the user's locale; 0 when there is no number.
double GSensorTextValue(const char* text, std::size_t capacity);

// One sample for the G-sensor chart: the three values and its index in the play.
struct GSensorSample {
    double x = 0;
    double y = 0;
    double z = 0;
    std::uint32_t index = 0;
};

// The sample of three kGSensorTextSize-byte texts; none when a text is missing or the current
// counter is not above the base counter (the first sample of a play is not plotted).
std::optional<GSensorSample> MakeGSensorSample(const char* x, const char* y, const char* z,
                                               std::uint32_t baseCounter,
                                               std::uint32_t currentCounter);
