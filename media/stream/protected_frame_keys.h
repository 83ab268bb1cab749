// The two one-byte constants that scramble protected video frames: one for the 12-byte
// password header, one for the scrambled bytes of the frame itself. The recorders' own
// values are not known here, so they are settings ("ProtectHeaderKey", "ProtectBodyKey"
// in section "XML" of Vevavuviz.dat) with these defaults.
#pragma once

#include <cstdint>

constexpr std::uint8_t kDefaultProtectedHeaderKey = 0x55;
constexpr std::uint8_t kDefaultProtectedBodyKey = 0xAA;

std::uint8_t GetProtectedHeaderKey();
std::uint8_t GetProtectedBodyKey();
// Safe to call while workers unscramble frames.
void SetProtectedFrameKeys(std::uint8_t headerKey, std::uint8_t bodyKey);
