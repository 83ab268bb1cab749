// The cut of a marked range, eight channels of 10 minutes (352 x 288, G.726), against the
// work underneath it on the same recordings:
// - the trimmed cut as recording files (frames read and written again, properties copied,
//   temporary name and rename) against the byte-range copy of the same recordings;
// - the cut as AVI files (the same, through the AVI export) against ExportRecordingToAvi of
//   the same frames written straight to its target.
// The range is each recording's whole time line, so that both sides move the same frames;
// "mid" cuts from minute 1 to minute 9.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "browse/backup/backup_writer.h"
#include "media/core/str_convert.h"
#include "media/export/avi_export.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/voice_encoder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kChannels = 8;
constexpr int kSeconds = 600;
// At 25 frames a second this gives 250 frames, five whole key intervals of 50, so going round from
// the last frame to the first lands on an interval boundary. The 600 seconds of a channel use the
// set 60 times.
constexpr int kEncodedSeconds = 10;  // encoded once, then used in turn
constexpr std::uint32_t kStart = 1700000000;

// Paths to delete at exit. The single global instance is destroyed after main returns, so the
// files stay available to every benchmark of the run.
struct Written {
    std::vector<std::string> paths;
    ~Written() {
        std::error_code ec;
        // remove_all takes plain files and the output folder with its contents alike. The
        // error_code overload keeps a failed removal from throwing, which inside a destructor
        // would end the process.
        for (const auto& p : paths) fs::remove_all(p, ec);
    }
};
Written g_written;

// Registers the path before anything is written there, so a half-written file is removed too. The
// return is a copy, because a later push_back may move the strings in the vector.
std::string BenchFile(const std::string& name) {
    g_written.paths.push_back(fixtures::TestFilePath(name));
    return g_written.paths.back();
}

// Describes a recording of the given length at 25 frames a second, with the audio count equal to
// the video count: 600 seconds give 15000 of each.
fixtures::RecordingSpec Spec(int seconds, int channel) {
    fixtures::RecordingSpec spec;
    spec.videoFrames = seconds * 25;
    spec.keyInterval = 50;
    spec.startTime = kStart;
    spec.channel = static_cast<std::uint16_t>(channel);
    fixtures::SetRecordingAudio(&spec, fixtures::RecordingAudio::G726, seconds * 25);
    return spec;
}

// Builds the eight recordings on the first call and returns the same list afterwards. Benchmarks
// call it ahead of their timed loop, so encoding and writing are not measured.
const std::vector<RecordingEntry>& Channels() {
    static const std::vector<RecordingEntry> entries = [] {
        // Encoded once for channel 0 and shared by all eight files, so the channels carry the same
        // pictures and differ in their specs.
        const std::vector<fixtures::EncodedFrame> encoded =
            fixtures::EncodeRecordingVideo(Spec(kEncodedSeconds, 0));
        std::vector<RecordingEntry> out;
        for (int c = 0; c < kChannels; ++c) {
            RecordingEntry e;
            e.path = BenchFile("bench_cut_ch" + std::to_string(c) + ".qbv");
            fixtures::WriteRecordingFrames(e.path, Spec(kSeconds, c), encoded);
            e.result.start = kStart;
            e.result.end = kStart + kSeconds;
            e.result.size = static_cast<DWORD>(fs::file_size(e.path));
            // The search result counts channels from 1, while the entry's own channel below and
            // the spec count from 0: the first file has 1 here and 0 there.
            e.result.channel = static_cast<BYTE>(c + 1);
            e.channel = c;
            out.push_back(e);
        }
        return out;
    }();
    return entries;
}

const std::string& OutFolder() {
    static const std::string folder = [] {
        std::string f = BenchFile("bench_cut_out");
        fs::create_directories(f);
        return f;
    }();
    return folder;
}

// The name depends on channel and suffix alone, for example ch3.avi, so iterations and benchmarks
// with the same suffix write to the same eight targets.
std::string Target(int c, const char* suffix) {
    return OutFolder() + "/ch" + std::to_string(c) + suffix;
}

// Sums the source sizes in 64 bits, as eight 32-bit sizes together could exceed a DWORD. The AVI
// benchmarks report this figure too, so their rates are per source byte, not per byte of output.
std::uint64_t RecordingBytes() {
    std::uint64_t bytes = 0;
    for (const RecordingEntry& e : Channels()) bytes += e.result.size;
    return bytes;
}

// Range limits are in milliseconds, the start time in seconds. Widening before multiplying
// matters: 1700000000 * 1000 does not fit in 32 bits.
const std::uint64_t kWholeFrom = std::uint64_t{kStart} * 1000;
const std::uint64_t kWholeTo = kWholeFrom + kSeconds * 1000;

void BM_ByteRangeCopy(benchmark::State& state) {
    const auto& entries = Channels();
    for (auto _ : state) {
        for (int c = 0; c < kChannels; ++c)
            if (BackupRecording(entries[c], Target(c, ".qbv"), BackupFormat::Recording) !=
                BackupResult::Done)
                state.SkipWithError("copy failed");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(RecordingBytes()));
}

void BM_TrimmedCutRecordingFiles(benchmark::State& state) {
    const auto& entries = Channels();
    const bool mid = state.range(0) != 0;
    const std::uint64_t from = mid ? kWholeFrom + 60000 : kWholeFrom;
    // 540000 ms is minute 9, so the middle cut spans 480000 of the 600000 ms.
    const std::uint64_t to = mid ? kWholeFrom + 540000 : kWholeTo;
    for (auto _ : state) {
        for (int c = 0; c < kChannels; ++c)
            if (BackupRecordingRange(entries[c], Target(c, ".qbv"), BackupFormat::Recording, from,
                                     to) != BackupResult::Done)
                state.SkipWithError("cut failed");
    }
    // Scales the bytes to the share of time kept, 8/10 for the middle cut and 10/10 for the whole.
    // Multiplying before dividing keeps the integer arithmetic from losing the fraction.
    state.SetBytesProcessed(state.iterations() * std::int64_t(RecordingBytes()) * (mid ? 8 : 10) /
                            10);
    state.SetLabel(mid ? "mid" : "whole");
}

void BM_ExportRecordingToAvi(benchmark::State& state) {
    const auto& entries = Channels();
    for (auto _ : state) {
        for (int c = 0; c < kChannels; ++c) {
            AviExportOptions options;
            // The same limits BM_CutAviFiles passes, so the two differ only in the path taken to
            // the AVI file.
            options.fromMs = kWholeFrom;
            options.toMs = kWholeTo;
            if (ExportRecordingToAvi(Utf8ToWide(entries[c].path.c_str()),
                                     Utf8ToWide(Target(c, ".avi").c_str()),
                                     options) != ExportResult::Done)
                state.SkipWithError("export failed");
        }
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(RecordingBytes()));
}

void BM_CutAviFiles(benchmark::State& state) {
    const auto& entries = Channels();
    for (auto _ : state) {
        for (int c = 0; c < kChannels; ++c)
            if (BackupRecordingRange(entries[c], Target(c, ".avi"), BackupFormat::Avi, kWholeFrom,
                                     kWholeTo) != BackupResult::Done)
                state.SkipWithError("cut failed");
    }
    state.SetBytesProcessed(state.iterations() * std::int64_t(RecordingBytes()));
}

}  // namespace

BENCHMARK(BM_ByteRangeCopy)->Unit(benchmark::kMillisecond);
// Argument 0 cuts the whole time line, 1 the middle eight minutes.
BENCHMARK(BM_TrimmedCutRecordingFiles)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExportRecordingToAvi)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CutAviFiles)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
