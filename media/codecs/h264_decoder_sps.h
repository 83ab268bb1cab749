// Picture size from an H.264 sequence parameter set, read without the decoder library.
#pragma once

#include <cstddef>
#include <cstdint>

namespace h264 {

// Offset of the NAL header byte after the first start code (two or more zero bytes then a 1),
// or -1. The search gives up at a byte of 2 or more once more than 64 bytes were scanned.
std::ptrdiff_t FindStartCode(const std::uint8_t* data, std::size_t length);

struct SpsSize {
    std::uint32_t widthInMbs = 0;
    std::uint32_t heightInMapUnits = 0;
};

// Parses an SPS payload (the bytes after the NAL header, emulation prevention included) up to
// pic_height_in_map_units_minus1. False for a truncated or out-of-range set.
bool ParseSps(const std::uint8_t* payload, std::size_t length, SpsSize* size);

}  // namespace h264
