// EqProcess16 on 8000 Hz mono sound in 20 ms blocks, with the equalizer active.
#include "media/audio/equalizer.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr int kRate = 8000;
constexpr int kBlockFrames = 160;

void BM_EqProcess16_8kMono(benchmark::State& bench) {
    g_eqBands[0] = 12.0;
    // Cycles through 0, 6 and -6 dB from band 1 on, so the bands are not flat. They are filled
    // before the state is created and its gains are set.
    for (int k = 1; k < kEqSettingCount; ++k) g_eqBands[k] = (k % 3 - 1) * 6.0;
    EqState* state = EqCreate(kRate);
    EqSetGainsFromDb(state);
    std::vector<std::int16_t> src(kRate), dst(kRate);
    // One second holds 440 whole cycles, so the sine continues without a jump when the offset
    // wraps.
    for (int i = 0; i < kRate; ++i)
        src[i] = static_cast<std::int16_t>(8000 * std::sin(2 * M_PI * 440.0 * i / kRate));
    int offset = 0;
    for (auto _ : bench) {
        EqProcess16(state, dst.data() + offset, src.data() + offset, kBlockFrames, 1);
        benchmark::DoNotOptimize(dst.data());
        // 8000 is 50 blocks of 160, so the offset goes from 7840 back to 0 and no block runs past
        // the buffers.
        offset = (offset + kBlockFrames) % kRate;
    }
    bench.SetItemsProcessed(bench.iterations() * kBlockFrames);
    // Seconds of sound filtered per second of work.
    bench.counters["x_realtime"] =
        benchmark::Counter(static_cast<double>(bench.iterations()) * kBlockFrames / kRate,
                           benchmark::Counter::kIsRate);
    EqFree(state);
}
BENCHMARK(BM_EqProcess16_8kMono);

}  // namespace

BENCHMARK_MAIN();
