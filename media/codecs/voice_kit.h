// The voice decoder kit: G.726 at 16 and 32 kbit/s and IMA ADPCM frames, each behind the
// 4-byte voice frame header, decoded to signed 16-bit samples.
#pragma once

#include <cstdint>

#include "platform/win_types.h"

constexpr int HI_VOICE_DEC_ADPCM_IMA = 35;
constexpr int HI_VOICE_DEC_G726_16K = 36;
constexpr int HI_VOICE_DEC_G726_32K = 38;

constexpr DWORD kVoiceFrameHeaderBytes = 4;
// The most samples one accepted frame decodes to (IMA ADPCM, 122 payload words).
constexpr DWORD kVoiceMaxFrameSamples = 481;

// The 4 bytes in front of every voice frame.
#pragma pack(push, 1)
struct VoiceFrameHeader {
    std::uint16_t flags;        // bits 8 and 9 read 01; written 0x0100 (bytes 00 01)
    std::uint8_t payloadWords;  // payload length in 16-bit words, not 0
    std::uint8_t reserved;
};
#pragma pack(pop)
static_assert(sizeof(VoiceFrameHeader) == kVoiceFrameHeaderBytes, "packed header");

// The decoder state the caller keeps: 1024 bytes, prepared by HI_VOICE_DecReset.
struct HiVoiceState {
    alignas(8) unsigned char bytes[1024];
};

// Prepares the state for a decoder id (35, 36 or 38). 0 on success.
int HI_VOICE_DecReset(HiVoiceState* state, int decoderId);

// Decodes one frame (header first, frameLength bytes) into at most `capacity` samples.
// 0 on success with *sampleCount set; non-zero for a frame the kit refuses: bad header flags,
// an empty payload, a payload longer than the frame or the codec's bound, a G.726 payload
// that is not a whole number of 80-sample blocks, or output that does not fit.
int HI_VOICE_DecodeFrame(HiVoiceState* state, const BYTE* frame, DWORD frameLength,
                         std::int16_t* samples, DWORD capacity, WORD* sampleCount);
