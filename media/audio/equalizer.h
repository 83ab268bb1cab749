// The 10-band graphic equalizer of a window's sound: second-order band-pass sections in
// parallel, one per octave, mixed with a quarter of the dry signal and scaled by a preamp.
#pragma once

#include <atomic>
#include <cstdint>

constexpr int kEqBandCount = 10;
constexpr int kEqMaxChannels = 32;
constexpr int kEqHistoryBandSlots = 128;
// Preamp first, then the ten bands from 31.25 Hz to 16 kHz.
constexpr int kEqSettingCount = kEqBandCount + 1;
constexpr float kEqBandLimitDb = 20.0f;

struct EqBandCoeffs {
    float frequency;
    float alpha;
    float beta;
    float gamma;
};

struct EqBandTable {
    std::int32_t count;
    EqBandCoeffs band[kEqBandCount];
};

// Gains and preamp may be written by the UI thread while a worker filters.
struct EqState {
    std::int32_t bandCount;
    float alpha[kEqBandCount];
    float beta[kEqBandCount];
    float gamma[kEqBandCount];
    std::atomic<float> gain[kEqBandCount];
    std::atomic<float> preamp;
    std::uint8_t secondPass;
    // [channel][0] previous input, [channel][1] the input before it.
    float xHistory[kEqMaxChannels][2];
    // [channel][band][0] previous output, [channel][band][1] the output before it.
    float yHistory[kEqMaxChannels][kEqHistoryBandSlots][2];
    float xHistory2[kEqMaxChannels][2];
    float yHistory2[kEqMaxChannels][kEqHistoryBandSlots][2];
};

// The user's settings in dB, written by the equalizer dialog.
extern std::atomic<double> g_eqBands[kEqSettingCount];
// 1 while the equalizer is switched on.
extern std::atomic<std::int32_t> g_eqEnabled;
// The neutral settings: +12 dB preamp, every band at 0 dB; such a state is bypassed.
extern const float g_eqDefaultPreamp;
extern const float g_eqDefaultBandGains[kEqBandCount];

// Frequency set 0 is the octave set from 31.25 Hz; set 1 the alternative set.
void EqCalcBandCoeffs(std::int32_t sampleRate, float octaveWidth, std::uint8_t frequencySet,
                      EqBandTable* table);
// Null when memory is short.
EqState* EqCreate(std::int32_t sampleRate);
// Preamp and band gains from g_eqBands; a null state is ignored.
void EqSetGainsFromDb(EqState* state);
// Linear preamp of a dB value, unlimited.
float EqPreampFromDb(double db);
// Mixing gain of a band's dB value, limited to +-20 dB.
float EqBandGainFromDb(double db);
// Equalise interleaved samples; results saturate at the sample range. A channel count outside
// 1..32 or a frame count of 0 or less writes nothing.
void EqProcess16(EqState* state, std::int16_t* dst, const std::int16_t* src, std::int32_t frames,
                 std::int32_t channels);
void EqProcess8(EqState* state, std::uint8_t* dst, const std::uint8_t* src, std::int32_t frames,
                std::int32_t channels);
void EqFree(EqState* state);
// 1 when the two differ by less than 0.01.
std::int32_t EqFloatNear(float a, float b);
