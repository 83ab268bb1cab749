/*
 * Filters interleaved 8-bit or 16-bit samples through ten band-pass sections per channel. EqCreate
 * computes the coefficients for a sample rate and starts with neutral gains; EqSetGainsFromDb
 * later turns the shared dB settings into factors held in the state. Each block takes one copy of
 * those gains, adds the weighted bands to a quarter of the input, and scales the sum by the
 * preamp. Filter histories stay in the state between blocks, so a stream needs its own state and
 * its blocks in order.
 */
#include "media/audio/equalizer.h"

#include <cmath>
#include <cstring>
#include <new>

std::atomic<double> g_eqBands[kEqSettingCount];
std::atomic<std::int32_t> g_eqEnabled{0};
// 12 dB is a factor of about 3.98. Times the dry quarter it gives about 0.995, so with all bands
// at zero the level hardly changes.
const float g_eqDefaultPreamp = static_cast<float>(std::pow(10.0, 12 * 0.05));
const float g_eqDefaultBandGains[kEqBandCount] = {};

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kDryMix = 0.25f;

constexpr float kBandFrequencies[2][kEqBandCount] = {
    {31.25f, 62.5f, 125.0f, 250.0f, 500.0f, 1000.0f, 2000.0f, 4000.0f, 8000.0f, 16000.0f},
    {60.0f, 170.0f, 310.0f, 600.0f, 1000.0f, 3000.0f, 6000.0f, 12000.0f, 14000.0f, 16000.0f},
};

// The gains of one block, read once so a whole block sees one setting.
struct EqGains {
    float band[kEqBandCount];
    float preamp;
};

EqGains LoadGains(const EqState& state) {
    EqGains gains;
    for (int k = 0; k < kEqBandCount; ++k)
        gains.band[k] = state.gain[k].load(std::memory_order_relaxed);
    // Relaxed order is enough: each gain is a value by itself and announces no other data.
    gains.preamp = state.preamp.load(std::memory_order_relaxed);
    return gains;
}

bool IsNeutral(const EqGains& gains) {
    if (!EqFloatNear(gains.preamp, g_eqDefaultPreamp)) return false;
    for (int k = 0; k < kEqBandCount; ++k)
        if (!EqFloatNear(gains.band[k], g_eqDefaultBandGains[k])) return false;
    return true;
}

// One channel's histories of one pass, kept in locals while a block runs.
struct PassHistory {
    // One input pair serves all ten sections because they share the same input; each section has
    // its own last two outputs.
    float x1, x2;
    float y1[kEqBandCount];
    float y2[kEqBandCount];

    void Load(const float x[2], const float y[][2]) {
        x1 = x[0];
        x2 = x[1];
        for (int k = 0; k < kEqBandCount; ++k) {
            y1[k] = y[k][0];
            y2[k] = y[k][1];
        }
    }
    void Store(float x[2], float y[][2]) const {
        x[0] = x1;
        x[1] = x2;
        for (int k = 0; k < kEqBandCount; ++k) {
            y[k][0] = y1[k];
            y[k][1] = y2[k];
        }
    }
};

// The ten sections on one input; returns their gain-weighted sum.
inline float RunBands(const EqState& state, const EqGains& gains, PassHistory& h, float x) {
    float sum = 0.0f;
    for (int k = 0; k < kEqBandCount; ++k) {
        // The input is used only as the difference x - x2, so a constant signal adds nothing to a
        // section.
        const float y =
            state.alpha[k] * (x - h.x2) + state.gamma[k] * h.y1[k] - state.beta[k] * h.y2[k];
        h.y2[k] = h.y1[k];
        h.y1[k] = y;
        sum += gains.band[k] * y;
    }
    // Shifted only after the loop, since every section needs the same old x2.
    h.x2 = h.x1;
    h.x1 = x;
    return sum;
}

// Truncation toward zero, saturated at the sample range; NaN gives silence.
template <typename Sample>
Sample ToSample(float value, float low, float high, Sample silence) {
    // NaN fails both comparisons below, and converting it or an out-of-range float to int is
    // undefined, so these tests come before the cast.
    if (std::isnan(value)) return silence;
    if (value >= high) return static_cast<Sample>(high);
    if (value <= low) return static_cast<Sample>(low);
    return static_cast<Sample>(static_cast<int>(value));
}

template <typename Sample>
void Process(EqState* state, Sample* dst, const Sample* src, std::int32_t frames,
             std::int32_t channels, float low, float high, Sample silence) {
    // On a refused argument the function returns with dst unwritten.
    if (!state || !dst || !src || frames <= 0 || channels < 1 || channels > kEqMaxChannels) return;
    const size_t count = static_cast<size_t>(frames) * static_cast<size_t>(channels);
    const EqGains gains = LoadGains(*state);
    if (IsNeutral(gains)) {
        std::memcpy(dst, src, count * sizeof(Sample));
        return;
    }
    const bool secondPass = state->secondPass != 0;
    // Each pass keeps only a quarter of the dry signal, so two passes need the preamp twice:
    // 0.0625 * 15.85 is about 0.99.
    const float outGain = secondPass ? gains.preamp * gains.preamp : gains.preamp;
    for (int j = 0; j < channels; ++j) {
        PassHistory first{};
        PassHistory second{};
        first.Load(state->xHistory[j], state->yHistory[j]);
        if (secondPass) second.Load(state->xHistory2[j], state->yHistory2[j]);
        // Steps through one channel of the interleaved samples: with two channels and three
        // frames, channel 1 visits 1, 3 and 5.
        for (size_t i = static_cast<size_t>(j); i < count; i += static_cast<size_t>(channels)) {
            const float x = static_cast<float>(src[i]);
            const float s = RunBands(*state, gains, first, x) + x * kDryMix;
            float out;
            if (secondPass) {
                const float total = RunBands(*state, gains, second, s);
                out = (total + s * kDryMix) * outGain;
            } else {
                out = s * outGain;
            }
            dst[i] = ToSample<Sample>(out, low, high, silence);
        }
        first.Store(state->xHistory[j], state->yHistory[j]);
        if (secondPass) second.Store(state->xHistory2[j], state->yHistory2[j]);
    }
}

}  // namespace

void EqCalcBandCoeffs(std::int32_t sampleRate, float octaveWidth, std::uint8_t frequencySet,
                      EqBandTable* table) {
    if (!table) return;
    const float* frequencies = kBandFrequencies[frequencySet == 0 ? 0 : 1];
    table->count = kEqBandCount;
    // Ratio from the centre to the lower band edge: a width of one octave gives 1.414, so a 1000
    // Hz band starts near 707 Hz.
    const double m = std::pow(2.0, octaveWidth / 2.0);
    for (int k = 0; k < kEqBandCount; ++k) {
        EqBandCoeffs& band = table->band[k];
        const float f = frequencies[k];
        band.frequency = f;
        // A band above half the sample rate cannot be represented; zero coefficients mute it. At
        // 22050 Hz that drops the 16000 Hz band. A rate of zero or less ends here for every band,
        // before the division below.
        if (f > sampleRate / 2.0f) {
            band.alpha = band.beta = band.gamma = 0.0f;
            continue;
        }
        const double theta = kTwoPi * f / static_cast<float>(sampleRate);
        const float s = static_cast<float>(std::sin(theta / m));
        // Equals (cos(theta / m) - cos(theta)) / 2, written as a product. With alpha = e / h the
        // section's gain is exactly 1 at its centre frequency.
        const double e = std::sin(theta * (m - 1) / (2 * m)) * std::sin(theta * (m + 1) / (2 * m));
        const double g = s / 2.0;
        const float h = static_cast<float>(g + e);
        band.alpha = static_cast<float>(e / h);
        band.beta = static_cast<float>((g - e) / h);
        band.gamma = static_cast<float>(s * std::cos(theta) / h);
    }
}

EqState* EqCreate(std::int32_t sampleRate) {
    EqBandTable table;
    EqCalcBandCoeffs(sampleRate, 1.0f, 0, &table);
    auto* state = new (std::nothrow) EqState();
    if (!state) return nullptr;
    state->bandCount = table.count;
    for (int k = 0; k < kEqBandCount; ++k) {
        state->alpha[k] = table.band[k].alpha;
        state->beta[k] = table.band[k].beta;
        state->gamma[k] = table.band[k].gamma;
        state->gain[k] = 0.0f;
    }
    state->secondPass = 0;
    state->preamp = g_eqDefaultPreamp;
    return state;
}

float EqPreampFromDb(double db) {
    return static_cast<float>(std::pow(10.0, 0.05 * db));
}

float EqBandGainFromDb(double db) {
    float d = static_cast<float>(db);
    if (d < -kEqBandLimitDb) d = -kEqBandLimitDb;
    if (d > kEqBandLimitDb) d = kEqBandLimitDb;
    // Subtracting 1 accounts for the dry quarter already in the mix: 0 dB gives 0, 6 dB about
    // 0.249, and a cut gives a negative gain.
    return static_cast<float>((std::pow(10.0, 0.05 * d) - 1.0) * 0.25);
}

void EqSetGainsFromDb(EqState* state) {
    if (!state) return;
    // Setting 0 is the preamp and setting k + 1 belongs to band k. The preamp is not limited as
    // the bands are.
    state->preamp = EqPreampFromDb(g_eqBands[0]);
    for (int k = 0; k < kEqBandCount; ++k) state->gain[k] = EqBandGainFromDb(g_eqBands[k + 1]);
}

void EqProcess16(EqState* state, std::int16_t* dst, const std::int16_t* src, std::int32_t frames,
                 std::int32_t channels) {
    Process<std::int16_t>(state, dst, src, frames, channels, -32768.0f, 32767.0f, 0);
}

void EqProcess8(EqState* state, std::uint8_t* dst, const std::uint8_t* src, std::int32_t frames,
                std::int32_t channels) {
    Process<std::uint8_t>(state, dst, src, frames, channels, 0.0f, 255.0f, 128);
}

void EqFree(EqState* state) {
    delete state;
}

std::int32_t EqFloatNear(float a, float b) {
    // For a band gain the tolerance spans about a third of a dB: 0.3 dB gives 0.0088 and counts as
    // neutral, 0.5 dB gives 0.0148 and does not. NaN is near nothing.
    return std::fabs(a - b) < 0.01f ? 1 : 0;
}
