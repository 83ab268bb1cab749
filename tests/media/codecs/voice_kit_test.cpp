/*
 * Checks the voice decoder's three formats against encoded frames and then feeds it malformed
 * ones. HI_VOICE_DecReset picks the format and prepares a HiVoiceState, and HI_VOICE_DecodeFrame
 * then takes one frame at a time, carrying adaptation in that state, so a reset has to come before
 * the first frame and again before an unrelated stream. A frame is a 4-byte header, whose third
 * byte counts the payload in 16-bit words, followed by the payload.
 */
#include "media/codecs/voice_kit.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/fixtures/voice_encoder.h"

namespace {

using fixtures::VoiceCodec;
using fixtures::VoiceFrame;

// Decodes the frames in order with the caller's state, which must already have been reset and
// keeps its adaptation afterwards. A failed frame ends the run, so the result may be shorter than
// expected.
std::vector<std::int16_t> DecodeAll(HiVoiceState& state, const std::vector<VoiceFrame>& frames,
                                    WORD expectedPerFrame) {
    std::vector<std::int16_t> out;
    std::int16_t samples[kVoiceMaxFrameSamples];
    for (const VoiceFrame& f : frames) {
        WORD count = 0;
        const int result = HI_VOICE_DecodeFrame(&state, f.data(), DWORD(f.size()), samples,
                                                kVoiceMaxFrameSamples, &count);
        EXPECT_EQ(result, 0);
        if (result != 0) break;  // its samples are not there to be read
        EXPECT_EQ(count, expectedPerFrame);
        out.insert(out.end(), samples, samples + count);
    }
    return out;
}

TEST(VoiceKit, DecodesLibavcodecFramesCloseToTheInput) {
    // An IMA frame holds 4 * (words - 2) + 1 samples, hence the odd sizes: 64 words give 249 and
    // 32 give 121. G.726 at 16 kbit/s has only two bits a sample, so its noise limit is much
    // lower.
    struct Case {
        const char* name;
        VoiceCodec codec;
        int id;
        int samplesPerFrame;
        double minSnrDb;
    } const cases[] = {
        {"G.726 32 kbit/s", VoiceCodec::G726_32k, HI_VOICE_DEC_G726_32K, 320, 20},
        {"G.726 32 kbit/s, largest frame", VoiceCodec::G726_32k, HI_VOICE_DEC_G726_32K, 480, 20},
        {"G.726 16 kbit/s", VoiceCodec::G726_16k, HI_VOICE_DEC_G726_16K, 320, 8},
        {"IMA ADPCM", VoiceCodec::ImaAdpcm, HI_VOICE_DEC_ADPCM_IMA, 249, 20},
        {"IMA ADPCM, short frame", VoiceCodec::ImaAdpcm, HI_VOICE_DEC_ADPCM_IMA, 121, 20},
    };
    const auto input = fixtures::MakeVoiceSignal(8000);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto frames = fixtures::EncodeVoiceFrames(c.codec, input, c.samplesPerFrame);
        // 8000 samples make 16 whole frames even at 480 each; the floor keeps the noise figure
        // from resting on a handful.
        ASSERT_GE(frames.size(), 10u);
        // Left uninitialised on purpose of the check: the reset alone has to make it usable.
        HiVoiceState state;
        ASSERT_EQ(HI_VOICE_DecReset(&state, c.id), 0);
        auto decoded = DecodeAll(state, frames, WORD(c.samplesPerFrame));
        EXPECT_EQ(decoded.size(), frames.size() * c.samplesPerFrame);
        double snr = fixtures::SignalToNoiseDb(input, decoded);
        EXPECT_GT(snr, c.minSnrDb);
    }
}

TEST(VoiceKit, G726StatePersistsAcrossFramesUntilReset) {
    const auto input = fixtures::MakeVoiceSignal(1600);
    auto frames = fixtures::EncodeVoiceFrames(VoiceCodec::G726_32k, input, 320);
    HiVoiceState state{};
    ASSERT_EQ(HI_VOICE_DecReset(&state, HI_VOICE_DEC_G726_32K), 0);
    auto first = DecodeAll(state, {frames[0]}, 320);
    // The same bytes give other samples the second time, because the predictor and step size have
    // moved on with the first pass.
    auto again = DecodeAll(state, {frames[0]}, 320);  // decoded with the adapted state
    EXPECT_NE(first, again);
    ASSERT_EQ(HI_VOICE_DecReset(&state, HI_VOICE_DEC_G726_32K), 0);
    EXPECT_EQ(DecodeAll(state, {frames[0]}, 320), first);
}

TEST(VoiceKit, RefusesBadFrames) {
    // Builds a frame whose declared word count and real payload size can disagree.
    auto frame = [](BYTE flagsLow, BYTE flagsHigh, BYTE words, size_t payloadBytes) {
        VoiceFrame f = {flagsLow, flagsHigh, words, 0};
        f.resize(4 + payloadBytes, 0x5A);
        // Byte 6 is the third payload byte. The guard avoids writing past the end of frames with a
        // tiny payload.
        if (payloadBytes >= 4) f[6] = 10;  // a valid IMA step index
        return f;
    };
    struct Case {
        const char* name;
        int id;
        VoiceFrame frame;
        DWORD capacity;
    };
    // Each entry is meant to break one rule. 70 words at 16 kbit/s give 560 samples, which is
    // seven whole blocks and fits in 1000, so only the word limit can refuse it; 30 words at 32
    // kbit/s give 120 samples, one block and a half. 481 is the largest IMA frame: 4 * (122 - 2) +
    // 1.
    const Case cases[] = {
        {"flags 0x0000", HI_VOICE_DEC_G726_32K, frame(0, 0, 80, 160), 481},
        {"flags 0x0300", HI_VOICE_DEC_G726_32K, frame(0, 3, 80, 160), 481},
        {"flags 0x0200", HI_VOICE_DEC_ADPCM_IMA, frame(0, 2, 80, 160), 481},
        {"empty payload", HI_VOICE_DEC_ADPCM_IMA, frame(0, 1, 0, 0), 481},
        {"IMA over 122 words", HI_VOICE_DEC_ADPCM_IMA, frame(0, 1, 123, 246), 1000},
        {"G.726 16k over 60 words", HI_VOICE_DEC_G726_16K, frame(0, 1, 70, 140), 1000},
        {"G.726 32k over 120 words", HI_VOICE_DEC_G726_32K, frame(0, 1, 140, 280), 1000},
        {"G.726 32k not whole 80-sample blocks", HI_VOICE_DEC_G726_32K, frame(0, 1, 30, 60), 481},
        {"G.726 16k not whole 80-sample blocks", HI_VOICE_DEC_G726_16K, frame(0, 1, 15, 30), 481},
        {"payload longer than the frame", HI_VOICE_DEC_G726_32K, frame(0, 1, 80, 100), 481},
        {"IMA payload of one word", HI_VOICE_DEC_ADPCM_IMA, frame(0, 1, 1, 2), 481},
        {"output does not fit", HI_VOICE_DEC_G726_32K, frame(0, 1, 80, 160), 319},
        {"short frame", HI_VOICE_DEC_G726_32K, VoiceFrame{0, 1}, 481},
    };
    for (const Case& c : cases) {
        HiVoiceState state;
        ASSERT_EQ(HI_VOICE_DecReset(&state, c.id), 0);
        std::vector<std::int16_t> out(c.capacity);
        // A marker value: a refused frame must leave the count alone.
        WORD count = 77;
        EXPECT_NE(HI_VOICE_DecodeFrame(&state, c.frame.data(), DWORD(c.frame.size()), out.data(),
                                       c.capacity, &count),
                  0)
            << c.name;
        EXPECT_EQ(count, 77) << c.name;
    }
    // Unknown ids and a state no reset prepared are refused as well.
    HiVoiceState state{};
    EXPECT_NE(HI_VOICE_DecReset(&state, 37), 0);
    VoiceFrame ok = frame(0, 1, 80, 160);
    std::int16_t out[481];
    WORD count = 0;
    EXPECT_NE(HI_VOICE_DecodeFrame(&state, ok.data(), DWORD(ok.size()), out, 481, &count), 0);
}

TEST(VoiceKit, ImaStepIndexOutOfRangeIsRefused) {
    // Ten words: a block header with the first sample 0x0010 in little-endian order and step index
    // 89, then 16 bytes of 4-bit codes.
    VoiceFrame f = {0, 1, 10, 0, 0x10, 0x00, 89, 0};
    f.resize(4 + 20, 0x33);
    HiVoiceState state{};
    ASSERT_EQ(HI_VOICE_DecReset(&state, HI_VOICE_DEC_ADPCM_IMA), 0);
    std::int16_t out[481] = {};
    WORD count = 0;
    EXPECT_NE(HI_VOICE_DecodeFrame(&state, f.data(), DWORD(f.size()), out, 481, &count), 0);
    // The IMA step table has 89 entries, so 88 is the last valid index.
    f[6] = 88;
    ASSERT_EQ(HI_VOICE_DecodeFrame(&state, f.data(), DWORD(f.size()), out, 481, &count), 0);
    // 16 bytes carry 32 codes, and the sample stored in the block header makes 33.
    EXPECT_EQ(count, 4 * (10 - 2) + 1);
    EXPECT_EQ(out[0], 0x10);
}

}  // namespace
