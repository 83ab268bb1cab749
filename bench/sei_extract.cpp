// Private-data extraction as the video workers run it on every frame: find the SEI unit,
// read its items, cut the unit out of the frame before decoding.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "media/stream/sei_private_data.h"
#include "tests/fixtures/h264_encoder.h"
#include "tests/fixtures/sei_builder.h"

namespace {

using fixtures::Bytes;

// A D1 key frame and a predicted frame carrying the items a recorder typically sends.
const std::vector<Bytes>& TypicalFrames() {
    // The list is built on the first call and then shared, so both benchmarks read identical
    // bytes. The call comes before the timed loop, which keeps the encoding out of the
    // measurements.
    static const std::vector<Bytes> frames = [] {
        fixtures::H264Settings settings;
        settings.width = 704;
        settings.height = 576;
        const auto encoded = fixtures::EncodeTestSequence(settings, 2);
        const Bytes unit = fixtures::SeiUnit(fixtures::ItemListPayload({
            {kSeiRmcSentence,
             fixtures::ToBytes(
                 "$GPRMC,024813.640,A,3158.4608,N,11848.3737,E,10.05,324.27,150706,,,A*50")},
            {kSeiCaretText, fixtures::ToBytes("Line 12 Station^Bus 4405")},
            {kSeiGSensor, fixtures::ToBytes("x:0.12;y:-0.40;z:0.98;n:1234")},
            {kSeiNumbers, fixtures::ToBytes("B4405,Wang,12")},
        }));
        // The benchmark argument indexes this list directly and unchecked, so a change of order or
        // length must be matched in the registrations below.
        return std::vector<Bytes>{fixtures::WithSeiUnit(encoded[0].data, unit),
                                  fixtures::WithSeiUnit(encoded[1].data, unit), encoded[1].data};
    }();
    return frames;
}

void BM_ExtractSeiItems(benchmark::State& state) {
    const Bytes& frame = TypicalFrames()[static_cast<std::size_t>(state.range(0))];
    std::vector<SeiItem> items;
    int position = 0;
    int length = 0;
    for (auto _ : state) {
        int result = ExtractSeiItems(frame.data(), static_cast<int>(frame.size()), &position,
                                     &length, &items);
        // Without these two calls the compiler could drop work whose results are never read.
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(items.data());
    }
}

void BM_ExtractAndCut(benchmark::State& state) {
    const Bytes& frame = TypicalFrames()[static_cast<std::size_t>(state.range(0))];
    // Allocated once, outside the timing. The copies below don't check bounds, so a frame must fit
    // in these 2097152 bytes.
    std::vector<std::uint8_t> cut(2097152);
    std::vector<SeiItem> items;
    int position = 0;
    int length = 0;
    for (auto _ : state) {
        int size = static_cast<int>(frame.size());
        // Position and length count only when items were found. Otherwise nothing is copied and
        // the size stays that of the whole frame.
        if (ExtractSeiItems(frame.data(), size, &position, &length, &items) > 0 && !items.empty()) {
            // For a 1000-byte frame with a 200-byte unit at 30, this copies 30 bytes, then the 770
            // bytes from 230 on to offset 30, leaving 800.
            std::memcpy(cut.data(), frame.data(), static_cast<std::size_t>(position));
            std::memcpy(cut.data() + position, frame.data() + position + length,
                        static_cast<std::size_t>(size - position - length));
            // Reduced only after the second copy, whose length is worked out from the full size.
            size -= length;
        }
        benchmark::DoNotOptimize(cut.data());
        benchmark::DoNotOptimize(size);
    }
    // Throughput counts the whole input frame, including the bytes cut out.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(frame.size()));
}

// 0: key frame with items, 1: predicted frame with items, 2: predicted frame without.
BENCHMARK(BM_ExtractSeiItems)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_ExtractAndCut)->Arg(0)->Arg(1)->Arg(2);

}  // namespace

BENCHMARK_MAIN();
