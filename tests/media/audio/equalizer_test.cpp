/*
 * Runs short blocks of samples through the equalizer and compares the output with worked numbers,
 * with the input, or with another run. Settings in decibels travel through the global g_eqBands
 * into a fresh EqState, and RunEq then filters one mono block with it; the tests on block borders,
 * channels, refused calls and the second pass hold a state themselves. The expected numbers rest
 * on a dry path of 0.25 times the preamp, so the default of 12 dB comes out close to one: 0.25 x
 * 3.981 = 0.995.
 */
#include "media/audio/equalizer.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace {

struct EqSettings {
    double preampDb = 12.0;
    std::array<double, kEqBandCount> bandsDb{};
};

// The band is a zero-based index and is not checked against kEqBandCount; index 4 is the 500 Hz
// band. Bands not named stay at 0 dB.
EqSettings WithBand(int band, double db, double preampDb = 12.0) {
    EqSettings s;
    s.preampDb = preampDb;
    s.bandsDb[band] = db;
    return s;
}

using StatePtr = std::unique_ptr<EqState, decltype(&EqFree)>;

// Slot 0 of the globals is the preamp and band k sits in slot k + 1. They must be filled before
// EqSetGainsFromDb, which is handed nothing but the state. All slots are written each time, so no
// setting is left over from an earlier test.
StatePtr MakeState(int rate, const EqSettings& settings) {
    g_eqBands[0] = settings.preampDb;
    for (int k = 0; k < kEqBandCount; ++k) g_eqBands[k + 1] = settings.bandsDb[k];
    StatePtr state(EqCreate(rate), &EqFree);
    EqSetGainsFromDb(state.get());
    return state;
}

// Starts at phase zero. At 8000 Hz a 500 Hz tone repeats every 16 samples and reaches its full
// amplitude at sample 4. The amplitude must stay within 32767 to fit the sample type.
std::vector<std::int16_t> Sine(double frequency, int rate, int count, double amplitude) {
    std::vector<std::int16_t> samples(count);
    for (int i = 0; i < count; ++i)
        samples[i] = static_cast<std::int16_t>(
            std::lround(amplitude * std::sin(2 * M_PI * frequency * i / rate)));
    return samples;
}

template <typename Sample>
std::vector<Sample> RunEq(void (*process)(EqState*, Sample*, const Sample*, std::int32_t,
                                          std::int32_t),
                          int rate, const EqSettings& settings, const std::vector<Sample>& in) {
    StatePtr state = MakeState(rate, settings);
    // Filled with 0x5a rather than zero, so that a call which writes nothing cannot pass for one
    // that gives silence.
    std::vector<Sample> out(in.size(), 0x5a);
    process(state.get(), out.data(), in.data(), static_cast<int>(in.size()), 1);
    return out;
}

std::vector<std::int16_t> Run16(int rate, const EqSettings& settings,
                                const std::vector<std::int16_t>& in) {
    return RunEq<std::int16_t>(&EqProcess16, rate, settings, in);
}

std::vector<std::uint8_t> Run8(int rate, const EqSettings& settings,
                               const std::vector<std::uint8_t>& in) {
    return RunEq<std::uint8_t>(&EqProcess8, rate, settings, in);
}

// SameAsOther also demands that the output differs from the input; otherwise two runs that both
// bypass the filter would count as a match.
enum class Expect { Unchanged, Changed, Equals, SameAsOther };

struct EqCase {
    const char* name;
    int rate;
    EqSettings settings;
    Expect expect;
    std::vector<std::int16_t> input;     // empty: a 500 Hz sine
    std::vector<std::int16_t> expected;  // for Equals
    EqSettings other;                    // for SameAsOther
};

const double kInf = std::numeric_limits<double>::infinity();
const double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(Equalizer, SettingsTable) {
    // Worked from the dry path: 40 dB is a factor of 100, so 100 x 0.25 x 100 = 2500; 18 dB is
    // 7.943, so -8000 x 0.25 x 7.943 = -15886.6, cut to -15886. The cases with a silent band use
    // 18 dB because at the default preamp both runs could leave the input unchanged.
    const std::vector<EqCase> cases = {
        {"neutral settings bypass", 8000, EqSettings{}, Expect::Unchanged, {}, {}, {}},
        {"+0.1 dB still bypasses", 8000, WithBand(4, 0.1), Expect::Unchanged, {}, {}, {}},
        {"+1 dB filters", 8000, WithBand(4, 1.0), Expect::Changed, {}, {}, {}},
        {"+30 dB acts as +20 dB",
         8000,
         WithBand(4, 30.0),
         Expect::SameAsOther,
         {},
         {},
         WithBand(4, 20.0)},
        {"-30 dB acts as -20 dB",
         8000,
         WithBand(4, -30.0),
         Expect::SameAsOther,
         {},
         {},
         WithBand(4, -20.0)},
        {"preamp is not limited",
         8000,
         EqSettings{40.0, {}},
         Expect::Equals,
         {100, -100},
         {2500, -2500},
         {}},
        {"8 kHz band silent at 8000 Hz",
         8000,
         WithBand(8, 20.0, 18.0),
         Expect::SameAsOther,
         {},
         {},
         EqSettings{18.0, {}}},
        {"16 kHz band silent at 8000 Hz",
         8000,
         WithBand(9, -20.0, 18.0),
         Expect::SameAsOther,
         {},
         {},
         EqSettings{18.0, {}}},
        {"-8000 at +18 dB preamp",
         8000,
         EqSettings{18.0, {}},
         Expect::Equals,
         {-8000},
         {-15886},
         {}},
        {"results saturate",
         8000,
         EqSettings{18.0, {}},
         Expect::Equals,
         {30000, -30000, 0},
         {32767, -32768, 0},
         {}},
        {"infinite preamp gives the limit or silence",
         8000,
         EqSettings{kInf, {}},
         Expect::Equals,
         {5, -5, 0},
         {32767, -32768, 0},
         {}},
        {"NaN band gives silence",
         8000,
         WithBand(2, kNaN),
         Expect::Equals,
         {1000, -1000},
         {0, 0},
         {}},
    };
    for (const EqCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::int16_t> in =
            c.input.empty() ? Sine(500, c.rate, 800, 8000) : c.input;
        const std::vector<std::int16_t> out = Run16(c.rate, c.settings, in);
        switch (c.expect) {
            case Expect::Unchanged:
                EXPECT_EQ(out, in);
                break;
            case Expect::Changed:
                EXPECT_NE(out, in);
                break;
            case Expect::Equals:
                EXPECT_EQ(out, c.expected);
                break;
            case Expect::SameAsOther:
                EXPECT_EQ(out, Run16(c.rate, c.other, in));
                EXPECT_NE(out, in);
                break;
        }
    }
}

TEST(Equalizer, EightBitSamplesKeepTheirOffsetAndSaturate) {
    const std::vector<std::uint8_t> in = {0, 64, 128, 200, 255};
    // At neutral settings the bytes come back as they are, including both ends of the range.
    EXPECT_EQ(Run8(8000, EqSettings{}, in), in);
    // Only the dry quarter carries a constant: 128 x 0.25 x 10^(18/20) = 254.18.
    EXPECT_EQ(Run8(8000, EqSettings{18.0, {}}, {128, 255, 0}),
              (std::vector<std::uint8_t>{254, 255, 0}));
}

TEST(Equalizer, RefusedCallsWriteNothing) {
    StatePtr state = MakeState(8000, EqSettings{18.0, {}});
    std::vector<std::int16_t> src(64, 1000);
    // The 7 marks untouched samples: a refused frame count (0 or -5) or channel count (0 or one
    // too many) must leave all of them.
    std::vector<std::int16_t> dst(64, 7);
    EqProcess16(state.get(), dst.data(), src.data(), 0, 1);
    EqProcess16(state.get(), dst.data(), src.data(), 2, kEqMaxChannels + 1);
    EqProcess16(state.get(), dst.data(), src.data(), 2, 0);
    EqProcess16(state.get(), dst.data(), src.data(), -5, 1);
    EXPECT_EQ(dst, std::vector<std::int16_t>(64, 7));
    EqSetGainsFromDb(nullptr);
    EqFree(nullptr);
}

// Looks at the second half only, so that the filter's settling at the start does not count as
// gain. An empty input gives 0.
double PeakOfTail(const std::vector<std::int16_t>& samples) {
    double peak = 0;
    for (size_t i = samples.size() / 2; i < samples.size(); ++i)
        peak = std::max(peak, std::fabs(static_cast<double>(samples[i])));
    return peak;
}

// Band 5 (500 Hz) at +20 dB: about ten times at its centre, falling off an octave or more away,
// and the dry level (about one) far from it.
TEST(Equalizer, OneBandFrequencyResponse) {
    const int rate = 8000;
    // Small enough that a tenfold gain, about 9950, stays clear of the 16-bit limit; a clipped
    // peak would falsify the ratio.
    const double amplitude = 1000;
    auto gainAt = [&](double frequency) {
        return PeakOfTail(Run16(rate, WithBand(4, 20.0), Sine(frequency, rate, 8000, amplitude))) /
               amplitude;
    };
    const double centre = gainAt(500);
    // The band's factor of 10 times the 0.995 left by the default preamp.
    EXPECT_NEAR(centre, 9.95, 0.3);
    EXPECT_LT(gainAt(250), centre * 0.75);
    EXPECT_LT(gainAt(1000), centre * 0.75);
    EXPECT_NEAR(gainAt(3500), 1.0, 0.15);
    EXPECT_NEAR(gainAt(40), 1.0, 0.15);
}

TEST(Equalizer, HistoriesCarryAcrossBlocks) {
    const std::vector<std::int16_t> in = Sine(500, 8000, 1000, 4000);
    const std::vector<std::int16_t> whole = Run16(8000, WithBand(4, 6.0), in);
    StatePtr state = MakeState(8000, WithBand(4, 6.0));
    std::vector<std::int16_t> parts(in.size());
    // The cut at 333 falls inside a period (20 x 16 + 13), so a history lost between the calls
    // would show in the second block.
    EqProcess16(state.get(), parts.data(), in.data(), 333, 1);
    EqProcess16(state.get(), parts.data() + 333, in.data() + 333, 667, 1);
    EXPECT_EQ(parts, whole);
}

TEST(Equalizer, ChannelsAreFilteredApart) {
    const std::vector<std::int16_t> left = Sine(500, 8000, 400, 4000);
    const std::vector<std::int16_t> right = Sine(125, 8000, 400, 3000);
    std::vector<std::int16_t> stereo;
    for (size_t i = 0; i < left.size(); ++i) {
        stereo.push_back(left[i]);
        stereo.push_back(right[i]);
    }
    StatePtr state = MakeState(8000, WithBand(4, 6.0));
    std::vector<std::int16_t> out(stereo.size());
    // The count is in frames, 400 for each channel, though the interleaved buffer holds 800
    // samples. Two different tones make any mixing of the channels' histories visible.
    EqProcess16(state.get(), out.data(), stereo.data(), 400, 2);
    const std::vector<std::int16_t> leftAlone = Run16(8000, WithBand(4, 6.0), left);
    const std::vector<std::int16_t> rightAlone = Run16(8000, WithBand(4, 6.0), right);
    for (size_t i = 0; i < left.size(); ++i) {
        ASSERT_EQ(out[2 * i], leftAlone[i]);
        ASSERT_EQ(out[2 * i + 1], rightAlone[i]);
    }
}

TEST(Equalizer, BandTable) {
    EqBandTable table;
    EqCalcBandCoeffs(8000, 1.0f, 0, &table);
    EXPECT_EQ(table.count, 10);
    EXPECT_FLOAT_EQ(table.band[0].frequency, 31.25f);
    EXPECT_NE(table.band[7].alpha, 0.0f);  // 4000 Hz is exactly half the rate: still computed
    // Bands 8 and 9 lie at 8000 and 16000 Hz, above half the rate of 8000, and their coefficients
    // stay zero.
    EXPECT_EQ(table.band[8].alpha, 0.0f);
    EXPECT_EQ(table.band[9].gamma, 0.0f);
    EqCalcBandCoeffs(44100, 1.0f, 1, &table);
    EXPECT_FLOAT_EQ(table.band[1].frequency, 170.0f);
    // The two calls bracket the tolerance: a difference of 0.009 counts as near, 0.011 does not.
    EXPECT_EQ(EqFloatNear(1.0f, 1.009f), 1);
    EXPECT_EQ(EqFloatNear(1.0f, 1.011f), 0);
    // The factor for 12 dB, 10^(12/20).
    EXPECT_NEAR(g_eqDefaultPreamp, 3.981f, 0.001f);
}

}  // namespace

namespace {

// The second pass runs the sections again on the first pass's result and squares the preamp.
TEST(Equalizer, SecondPassSquaresThePreamp) {
    StatePtr state = MakeState(8000, EqSettings{18.0, {}});
    state->secondPass = 1;
    const std::int16_t in[2] = {1600, -1600};
    std::int16_t out[2] = {};
    EqProcess16(state.get(), out, in, 2, 1);
    // 1600 x 0.25 x 0.25 x 10^(36/20) = 6309.6
    EXPECT_EQ(out[0], 6309);
    // The fraction is cut toward zero for both signs: rounding would give -6310 here, and 6310
    // above.
    EXPECT_EQ(out[1], -6309);
}

}  // namespace
