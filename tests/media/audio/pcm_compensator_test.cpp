// The resampler that plays blocks a little shorter or longer: the lengths it gives, the
// tone it keeps (its pitch follows the length, nothing is cut or padded), both sample widths.
#include "media/audio/pcm_compensator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 8000;
constexpr int kBlock = 640;  // 80 ms

std::vector<std::int16_t> Tone(int samples, double hz) {
    std::vector<std::int16_t> out(samples);
    for (int i = 0; i < samples; ++i)
        out[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * hz * i / kRate));
    return out;
}

int Crossings(const std::vector<std::int16_t>& pcm) {
    int n = 0;
    for (std::size_t i = 1; i < pcm.size(); ++i) n += (pcm[i - 1] < 0) != (pcm[i] < 0);
    return n;
}

TEST(PcmCompensator, BlocksComeOutLongerOrShorterAsAskedWithTheirToneStretched) {
    // Asked for more than a tenth, a block changes by a tenth.
    for (const int delta : {-100, -20, 0, 20, 100}) {
        SCOPED_TRACE(delta);
        PcmCompensator c;
        ASSERT_TRUE(c.Open(16, kRate));
        const std::vector<std::int16_t> tone = Tone(kBlock * 50, 400);
        std::vector<std::int16_t> out;
        std::vector<std::int16_t> block(kBlock * 2);
        for (int b = 0; b < 50; ++b) {
            const std::size_t made = c.Process(
                reinterpret_cast<const std::uint8_t*>(tone.data() + b * kBlock), kBlock * 2, delta,
                reinterpret_cast<std::uint8_t*>(block.data()), block.size() * 2);
            out.insert(out.end(), block.begin(), block.begin() + made / 2);
        }
        const int perBlock = kBlock + std::clamp(delta, -kBlock / 10, kBlock / 10);
        // The filter holds back a few samples.
        EXPECT_NEAR(double(out.size()), 50.0 * perBlock, 64);
        // The same number of periods in more or fewer samples.
        EXPECT_NEAR(Crossings(out), Crossings(tone), 6);
    }
}

TEST(PcmCompensator, EightBitSoundAndOtherWidths) {
    PcmCompensator c;
    ASSERT_TRUE(c.Open(8, kRate));
    std::vector<std::uint8_t> in(kBlock, 0x80), out(kBlock * 2);
    std::size_t total = 0;
    for (int b = 0; b < 10; ++b) {
        const std::size_t made = c.Process(in.data(), in.size(), -32, out.data(), out.size());
        for (std::size_t i = 0; i < made; ++i) EXPECT_NEAR(out[i], 0x80, 1);
        total += made;
    }
    EXPECT_NEAR(double(total), 10.0 * (kBlock - 32), 64);
    // A width the resampler is not opened for passes unchanged.
    EXPECT_FALSE(c.Open(24, kRate));
    EXPECT_EQ(c.Process(in.data(), 100, -10, out.data(), out.size()), 100u);
}

}  // namespace
