/*
 * Checks voice frames against the codec's bounds and passes their payload to the G.726 or IMA
 * ADPCM decoder. The reset builds a DecoderState inside the caller's bytes, and the decode call
 * finds it there by its magic, so a reset has to come first. G.726 frames all work on the one
 * G726State, which makes their order matter; an IMA block starts from its own sample and step
 * index and leaves that state alone.
 */
#include "media/codecs/voice_kit.h"

#include <cstring>
#include <new>

#include "media/codecs/voice_g726.h"
#include "media/codecs/voice_ima_adpcm.h"

namespace {

constexpr std::uint32_t kStateMagic = 0x56434B54;  // marks a state the reset prepared
constexpr int kG726BlockSamples = 80;

struct DecoderState {
    std::uint32_t magic;
    int decoderId;
    voice::G726State g726;
};
static_assert(sizeof(DecoderState) <= sizeof(HiVoiceState), "state fits the caller's bytes");
static_assert(alignof(DecoderState) <= alignof(HiVoiceState), "state alignment");

DecoderState* StateOf(HiVoiceState* state) {
    DecoderState* s = std::launder(reinterpret_cast<DecoderState*>(state->bytes));
    return s->magic == kStateMagic ? s : nullptr;
}

// Payload words the codec accepts in one frame.
DWORD MaxPayloadWords(int decoderId) {
    switch (decoderId) {
        case HI_VOICE_DEC_ADPCM_IMA:
            return 122;
        case HI_VOICE_DEC_G726_16K:
            return 60;
        default:
            return 120;
    }
}

// IMA spends two words on the block header, which itself gives one sample, then packs four codes
// in a word: 122 words make 4 x 120 + 1 = 481 samples. Fewer than two words would wrap the
// unsigned subtraction, so the caller rules that out first.
DWORD SamplesOf(int decoderId, DWORD words) {
    switch (decoderId) {
        case HI_VOICE_DEC_ADPCM_IMA:
            return 4 * (words - 2) + 1;
        case HI_VOICE_DEC_G726_16K:
            return 8 * words;
        default:
            return 4 * words;
    }
}

}  // namespace

int HI_VOICE_DecReset(HiVoiceState* state, int decoderId) {
    if (!state) return -1;
    if (decoderId != HI_VOICE_DEC_ADPCM_IMA && decoderId != HI_VOICE_DEC_G726_16K &&
        decoderId != HI_VOICE_DEC_G726_32K)
        return -1;
    std::memset(state->bytes, 0, sizeof state->bytes);
    DecoderState* s = new (state->bytes) DecoderState{};
    s->magic = kStateMagic;
    s->decoderId = decoderId;
    voice::G726Reset(&s->g726);
    return 0;
}

int HI_VOICE_DecodeFrame(HiVoiceState* state, const BYTE* frame, DWORD frameLength,
                         std::int16_t* samples, DWORD capacity, WORD* sampleCount) {
    DecoderState* s = state ? StateOf(state) : nullptr;
    if (!s || !frame || !samples || !sampleCount) return -1;
    if (frameLength < kVoiceFrameHeaderBytes) return -1;
    std::uint16_t flags = static_cast<std::uint16_t>(frame[0] | (frame[1] << 8));
    DWORD words = frame[2];
    // Only bits 8 and 9 are tested; the other flag bits may hold anything.
    if ((flags & 0x300) != 0x100 || words == 0) return -1;
    if (words > MaxPayloadWords(s->decoderId)) return -1;
    // The subtraction cannot wrap, as frames shorter than the header were refused above. Bytes
    // after the payload are ignored.
    if (2 * words > frameLength - kVoiceFrameHeaderBytes) return -1;
    const BYTE* payload = frame + kVoiceFrameHeaderBytes;
    if (s->decoderId == HI_VOICE_DEC_ADPCM_IMA) {
        if (words < 2) return -1;  // the block header alone takes two words
    } else if (SamplesOf(s->decoderId, words) % kG726BlockSamples != 0) {
        return -1;
    }
    DWORD count = SamplesOf(s->decoderId, words);
    // The size checks all come before decoding, so a frame refused up to here leaves the G.726
    // state and the samples untouched.
    if (count > capacity) return -1;
    switch (s->decoderId) {
        case HI_VOICE_DEC_ADPCM_IMA:
            if (!voice::DecodeImaBlock(payload, 2 * words, samples)) return -1;
            break;
        case HI_VOICE_DEC_G726_16K:
            voice::G726DecodeCodes(&s->g726, payload, count, 2, samples);
            break;
        default:
            voice::G726DecodeCodes(&s->g726, payload, count, 4, samples);
            break;
    }
    *sampleCount = static_cast<WORD>(count);
    return 0;
}
