// Audio decoding of the recording-file interface, by the recording's audio fourcc.
#include <cstring>

#include "media/container/custommp4.h"
#include "media/container/fourcc.h"
#include "media/container/zr_file.h"

namespace {

constexpr DWORD k726bPayloadOnly = 80;
// The 80 payload bytes behind a 4-byte frame header.
constexpr DWORD k726bWithHeader = 84;

// A raw frame: 8-bit samples become unsigned, other widths are copied.
int CopyRaw(WORD bits, const BYTE* data, DWORD length, BYTE* output, DWORD capacity,
            DWORD* outputLength) {
    if (length > capacity) return -1;
    if (bits == 8) {
        // Adding 0x80 modulo 256 moves signed samples to the unsigned range: 0x80 (-128) becomes
        // 0x00, 0x00 becomes 0x80 and 0x7F becomes 0xFF.
        for (DWORD i = 0; i < length; ++i) output[i] = static_cast<BYTE>(data[i] + 0x80);
    } else {
        std::memcpy(output, data, length);
    }
    *outputLength = length;
    return 0;
}

int DecodeVoice(HiVoiceState* state, const BYTE* frame, DWORD length, BYTE* output, DWORD capacity,
                DWORD* outputLength) {
    std::int16_t samples[kVoiceMaxFrameSamples];
    // Room is counted in 16-bit samples, so 101 bytes of capacity give 50, and it is never more
    // than the local array holds.
    DWORD room = capacity / 2 < kVoiceMaxFrameSamples ? capacity / 2 : kVoiceMaxFrameSamples;
    WORD count = 0;
    if (HI_VOICE_DecodeFrame(state, frame, length, samples, room, &count) != 0) return -1;
    // Decoding into a local array and copying spares the caller's byte buffer any alignment for
    // 16-bit samples.
    std::memcpy(output, samples, std::size_t(count) * 2);
    *outputLength = DWORD(count) * 2;
    return 0;
}

}  // namespace

int ZR_FileDecodeAudio(MediaFileHandle* h, const BYTE* data, DWORD length, BYTE* output,
                       DWORD capacity, DWORD* outputLength) {
    if (!h || !h->container || !data || !output || !outputLength) return -1;
    DWORD fourcc = custommp4_get_audio_fourcc(h->container);
    if (fourcc == kFourccGraw)
        return CopyRaw(custommp4_get_audio_bits(h->container), data, length, output, capacity,
                       outputLength);
    if (fourcc == kFourcc726B) {
        if (length == k726bWithHeader)
            return DecodeVoice(&h->voiceState, data, length, output, capacity, outputLength);
        // An odd length counts as decoded with no output, so a caller can carry on with the next
        // frame.
        if (length != k726bPayloadOnly) {
            *outputLength = 0;
            return 0;
        }
        // Builds the header that a bare payload lacks; its third byte is half the payload length,
        // 80 / 2 = 40.
        BYTE frame[k726bWithHeader] = {0x00, 0x01, k726bPayloadOnly / 2, 0x00};
        std::memcpy(frame + kVoiceFrameHeaderBytes, data, length);
        return DecodeVoice(&h->voiceState, frame, sizeof frame, output, capacity, outputLength);
    }
    // All other codes go to the voice decoder that was chosen when the recording was opened.
    return DecodeVoice(&h->voiceState, data, length, output, capacity, outputLength);
}
