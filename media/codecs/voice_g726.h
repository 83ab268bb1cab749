// ITU-T G.726 ADPCM decoding at 16 kbit/s (2-bit codes) and 32 kbit/s (4-bit codes).
#pragma once

#include <cstdint>

namespace voice {

struct G726State {
    std::int32_t yl;     // locked quantizer scale factor
    std::int16_t yu;     // unlocked quantizer scale factor
    std::int16_t dms;    // short-term average of F[I]
    std::int16_t dml;    // long-term average of F[I]
    std::int16_t ap;     // speed control
    std::int16_t a[2];   // pole predictor coefficients
    std::int16_t b[6];   // zero predictor coefficients
    std::int16_t pk[2];  // signs of the last two partial reconstructions
    std::int16_t dq[6];  // last six quantized differences, floating format
    std::int16_t sr[2];  // last two reconstructed signals, floating format
    std::int16_t td;     // tone detect
};

void G726Reset(G726State* state);

// Decodes one code word of `bits` bits (2 or 4) to a 16-bit sample.
std::int16_t G726Decode(G726State* state, int code, int bits);

// Decodes `samples` code words of `bits` bits packed from the most significant bits of each
// byte of `codes`.
void G726DecodeCodes(G726State* state, const std::uint8_t* codes, std::uint32_t samples, int bits,
                     std::int16_t* out);

}  // namespace voice
