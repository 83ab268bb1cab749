// IMA ADPCM blocks: first sample (s16) and step index first, then 4-bit codes, low nibble first.
#pragma once

#include <cstddef>
#include <cstdint>

namespace voice {

// Decodes one mono block of `bytes` bytes (at least 4) to 1 + 2 x (bytes - 4) samples.
// False when the block's step index is out of range.
bool DecodeImaBlock(const std::uint8_t* block, std::size_t bytes, std::int16_t* out);

}  // namespace voice
