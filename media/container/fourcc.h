// Four-character codes as stored in recordings: the four characters in byte order, read as
// a little-endian u32.
#pragma once

#include <cstdint>
#include <string>

constexpr std::uint32_t MakeFourcc(const char (&text)[5]) {
    return std::uint32_t(std::uint8_t(text[0])) | std::uint32_t(std::uint8_t(text[1])) << 8 |
           std::uint32_t(std::uint8_t(text[2])) << 16 | std::uint32_t(std::uint8_t(text[3])) << 24;
}

// The four characters of a code, in byte order.
std::string FourccToString(std::uint32_t fourcc);

constexpr std::uint32_t kFourccH264 = MakeFourcc("H264");
constexpr std::uint32_t kFourccGraw = MakeFourcc("GRAW");
constexpr std::uint32_t kFourccAdpa = MakeFourcc("ADPA");
constexpr std::uint32_t kFourccAdpb = MakeFourcc("ADPB");
constexpr std::uint32_t kFourccG726 = MakeFourcc("G726");
constexpr std::uint32_t kFourcc726B = MakeFourcc("726B");
constexpr std::uint32_t kFourccPcmu = MakeFourcc("PCMU");
