// Reading every frame of a ~200 MB container with custommp4_read_one_media_frame, against
// reading the same file from start to end with fread in blocks of the frames' sizes.
// The container is made in the temporary folder by the fixture builder and read once
// before measuring, so both runs read from the page cache.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "media/container/custommp4.h"
#include "media/core/str_convert.h"
#include "tests/fixtures/recording_builder.h"

namespace {

// Both benchmarks read into a buffer of this size, 1,310,720 bytes. The fread loop asks for whole
// frame sizes, so it relies on no stored frame being longer.
constexpr DWORD kBufferLength = 0x140000;
constexpr std::int64_t kTargetBytes = 200 * 1000 * 1000;

// The frame sizes stay empty when the recording could not be written, which is how main recognises
// the failure; the path is set even then, for its message.
struct Fixture {
    std::string path;
    std::int64_t fileBytes = 0;
    std::vector<std::uint32_t> frameSizes;  // in file order
};

// Points at a local of main, set before the benchmarks run, because the benchmark functions take
// no argument of ours.
Fixture* g_fixture = nullptr;

// Sums over every iteration, including the trial runs the library makes to settle its iteration
// count, so Throughput is an average weighted by time.
struct Measured {
    double bytes = 0;
    double seconds = 0;
    double Throughput() const { return seconds > 0 ? bytes / seconds : 0; }
};
Measured g_container;
Measured g_raw;

Fixture MakeFixture() {
    Fixture f;
    f.path = fixtures::TestFilePath("bench_container_read.qbv");
    fixtures::RecordingSpec spec;
    spec.width = 704;
    spec.height = 576;
    spec.fps = 25;
    spec.keyInterval = 25;
    spec.videoFrames = 100;
    spec.hasAudio = true;
    std::vector<fixtures::EncodedFrame> video = fixtures::EncodeRecordingVideo(spec);
    std::int64_t perSecond = 25 * 164;  // audio: one 164-byte frame per 40 ms
    // The 100 pictures last four seconds at 25 a second, so a quarter of each size adds up to the
    // video bytes of one second.
    for (const auto& v : video) perSecond += static_cast<std::int64_t>(v.data.size()) / 4;
    // At 400,000 bytes a second, for example, this gives 500 seconds, and so 12,500 video and
    // 12,500 audio frames below.
    int seconds = static_cast<int>(kTargetBytes / perSecond);
    spec.videoFrames = seconds * 25;
    spec.audioFrames = seconds * 25;
    fixtures::WrittenRecording written;
    if (!fixtures::WriteRecordingFrames(f.path, spec, video, &written)) return f;
    for (const auto& w : written.frames)
        f.frameSizes.push_back(static_cast<std::uint32_t>(w.data.size()));
    f.fileBytes = written.endOffset;
    return f;
}

// Opening and closing are timed too, as in the fread run. The bytes counted are those the reader
// returns, while the fread run counts the whole file.
void BM_Custommp4ReadOneMediaFrame(benchmark::State& state) {
    std::wstring path = Utf8ToWide(g_fixture->path.c_str());
    std::vector<BYTE> buffer(kBufferLength);
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        Custommp4Context* ctx = custommp4_open(path.c_str(), kCustommp4Read, 0);
        if (!ctx) {
            state.SkipWithError("open failed");
            return;
        }
        std::int64_t bytes = 0;
        DWORD stamp;
        BYTE type, audio;
        // The first result of zero or less ends the pass.
        for (int n; (n = custommp4_read_one_media_frame(ctx, buffer.data(), kBufferLength, &stamp,
                                                        &type, &audio)) > 0;)
            bytes += n;
        custommp4_close(ctx);
        g_container.seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_container.bytes += static_cast<double>(bytes);
        benchmark::DoNotOptimize(buffer.data());
        state.SetBytesProcessed(state.bytes_processed() + bytes);
    }
}

void BM_FreadBlocks(benchmark::State& state) {
    std::vector<BYTE> buffer(kBufferLength);
    const auto& sizes = g_fixture->frameSizes;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::FILE* file = std::fopen(g_fixture->path.c_str(), "rb");
        if (!file) {
            state.SkipWithError("open failed");
            return;
        }
        std::int64_t bytes = 0;
        // The sizes start over once used up, since only a short read at the end of the file stops
        // the loop. With sizes 10 and 20 and a file of 35 bytes, the reads give 10, 20 and 5, and
        // the 5 ends it. The list must not be empty, which main checks beforehand.
        for (std::size_t i = 0;; i = (i + 1) % sizes.size()) {
            std::size_t n = std::fread(buffer.data(), 1, sizes[i], file);
            bytes += static_cast<std::int64_t>(n);
            if (n < sizes[i]) break;
        }
        std::fclose(file);
        g_raw.seconds +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        g_raw.bytes += static_cast<double>(bytes);
        benchmark::DoNotOptimize(buffer.data());
        state.SetBytesProcessed(state.bytes_processed() + bytes);
    }
}

BENCHMARK(BM_Custommp4ReadOneMediaFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_FreadBlocks)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);  // --help: the usage, and the end
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 2;
    // Made after the arguments are checked, so a mistyped option does not cost the writing of a
    // large file.
    Fixture fixture = MakeFixture();
    if (fixture.frameSizes.empty()) {
        std::fprintf(stderr, "could not write %s\n", fixture.path.c_str());
        return 1;
    }
    g_fixture = &fixture;
    std::printf("container %s: %.1f MB, %zu frames\n", fixture.path.c_str(),
                static_cast<double>(fixture.fileBytes) / 1e6, fixture.frameSizes.size());
    fixtures::ReadFileBytes(fixture.path);  // into the page cache
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("custommp4_read_one_media_frame: %.0f MB/s\n", g_container.Throughput() / 1e6);
    std::printf("fread in blocks of the frame sizes: %.0f MB/s\n", g_raw.Throughput() / 1e6);
    // A benchmark filter can leave out the fread run; its throughput is then 0 and there is
    // nothing to divide by.
    if (g_raw.Throughput() > 0)
        std::printf("ratio: %.2f\n", g_container.Throughput() / g_raw.Throughput());
    std::remove(fixture.path.c_str());
    return 0;
}
