/*
 * Expands a block of 4-bit IMA ADPCM codes into 16-bit samples. The header supplies the first
 * sample and the starting step index, and each byte from the fifth on adds two samples, so an
 * 8-byte block needs room for 9 samples in out.
 */
#include "media/codecs/voice_ima_adpcm.h"

namespace voice {

namespace {

// Both halves are equal because bit 3 is only the sign.
const int kIndexTable[16] = {-1, -1, -1, -1, 2, 4, 6, 8, -1, -1, -1, -1, 2, 4, 6, 8};

const int kStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

struct ImaChannel {
    int predictor;
    int index;

    std::int16_t Expand(int nibble) {
        int step = kStepTable[index];
        // At index 0 the step is 7, and nibble 7 gives 0 + 7 + 3 + 1 = 11; the index then rises to
        // 8.
        int diff = step >> 3;
        if (nibble & 4) diff += step;
        if (nibble & 2) diff += step >> 1;
        if (nibble & 1) diff += step >> 2;
        predictor += (nibble & 8) ? -diff : diff;
        if (predictor > 32767) predictor = 32767;
        if (predictor < -32768) predictor = -32768;
        index += kIndexTable[nibble];
        if (index < 0) index = 0;
        if (index > 88) index = 88;
        return static_cast<std::int16_t>(predictor);
    }
};

}  // namespace

bool DecodeImaBlock(const std::uint8_t* block, std::size_t bytes, std::int16_t* out) {
    // Expand looks up the step before it clamps the index, so a larger start index would read past
    // the table.
    if (bytes < 4 || block[2] > 88) return false;
    ImaChannel channel{static_cast<std::int16_t>(block[0] | (block[1] << 8)), block[2]};
    *out++ = static_cast<std::int16_t>(channel.predictor);
    // The low nibble holds the earlier sample.
    for (std::size_t i = 4; i < bytes; ++i) {
        *out++ = channel.Expand(block[i] & 0x0F);
        *out++ = channel.Expand(block[i] >> 4);
    }
    return true;
}

}  // namespace voice
