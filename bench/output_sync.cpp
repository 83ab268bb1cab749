// What the outputs' sync costs, on one disk (the folder of fixtures::TestFilePath):
// - a back-up of 100 recording files of about 10 MB (about 1 GB) through the output writer
//   (written back as it goes, synced, renamed, the folder synced) against the same copies
//   written by the copy beneath it and renamed, unsynced;
// - a 20-minute conversion to AVI (about 230 MB), the converter's (synced) against the AVI
//   export beneath it (unsynced);
// - the converter against ffmpeg remuxing the same streams with -c copy in the same run:
//   ffmpeg does not sync its output; a second figure adds a sync of its file.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/bench_streams.h"
#include "browse/backup/backup_writer.h"
#include "converter/convert_worker.h"
#include "media/export/avi_export.h"
#include "media/export/range_copy.h"

namespace {

using benchstreams::BenchFile;
using benchstreams::FfmpegInputs;
using benchstreams::Streams;

constexpr int kRecordingSeconds = 52;  // about 10 MB
constexpr int kBackupCount = 100;
constexpr int kConversionSeconds = 20 * 60;

// One recording file of about 10 MB that each of the 100 entries names (the source is read
// from memory alike in both forms; the outputs are 100 files).
const std::vector<RecordingEntry>& Entries() {
    static const std::vector<RecordingEntry> entries = [] {
        const Streams s = benchstreams::Write("bench_sync_source", kRecordingSeconds);
        RecordingEntry e;
        e.path = s.recording;
        e.channel = 0;
        e.result.channel = 1;
        e.result.start = benchstreams::Spec(kRecordingSeconds).startTime;
        e.result.start_offset = 0;
        e.result.size = DWORD(std::filesystem::file_size(s.recording));
        return std::vector<RecordingEntry>(kBackupCount, e);
    }();
    return entries;
}

std::vector<std::string> Targets(const std::string& stem) {
    std::vector<std::string> targets;
    for (int i = 0; i < kBackupCount; ++i)
        targets.push_back(BenchFile(stem + std::to_string(i) + ".qbv"));
    return targets;
}

void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(state.iterations() * std::int64_t(kBackupCount) *
                            std::int64_t(Entries()[0].result.size));
}

void BM_BackupHundredSynced(benchmark::State& state) {
    const auto& entries = Entries();
    const std::vector<std::string> targets = Targets("bench_sync_backup");
    for (auto _ : state) {
        for (int i = 0; i < kBackupCount; ++i)
            if (BackupRecording(entries[i], targets[i], BackupFormat::Recording) !=
                BackupResult::Done)
                state.SkipWithError("back-up failed");
    }
    SetBytes(state);
}
BENCHMARK(BM_BackupHundredSynced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_BackupHundredUnsynced(benchmark::State& state) {
    const auto& entries = Entries();
    const std::vector<std::string> targets = Targets("bench_unsynced_backup");
    const std::vector<std::string> temps = Targets(".bench_unsynced_temp");
    for (auto _ : state) {
        for (int i = 0; i < kBackupCount; ++i) {
            std::remove(temps[i].c_str());
            if (CopyRange(entries[i], temps[i]) != RangeCopyResult::Done ||
                std::rename(temps[i].c_str(), targets[i].c_str()) != 0)
                state.SkipWithError("copy failed");
        }
    }
    SetBytes(state);
}
BENCHMARK(BM_BackupHundredUnsynced)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

const Streams& Conversion() {
    static const Streams s = benchstreams::Write("bench_sync_convert", kConversionSeconds);
    return s;
}

void BM_ConvertTwentyMinutesSynced(benchmark::State& state) {
    const std::wstring source = Utf8ToWide(Conversion().recording.c_str());
    const std::wstring target = Utf8ToWide(BenchFile("bench_sync_convert.avi").c_str());
    std::atomic<bool> stop{false};
    for (auto _ : state)
        if (ConvertRecordingToAvi(source, target, nullptr, stop) != ConvertResult::Finished)
            state.SkipWithError("conversion failed");
}
BENCHMARK(BM_ConvertTwentyMinutesSynced)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

void BM_ConvertTwentyMinutesUnsynced(benchmark::State& state) {
    const std::wstring source = Utf8ToWide(Conversion().recording.c_str());
    const std::wstring target = Utf8ToWide(BenchFile("bench_unsynced_convert.avi").c_str());
    AviExportOptions options;
    options.fromMs = 0;
    options.hasRoom = [](std::uint64_t) { return true; };
    for (auto _ : state)
        if (ExportRecordingToAvi(source, target, options) != AviExportResult::Done)
            state.SkipWithError("export failed");
}
BENCHMARK(BM_ConvertTwentyMinutesUnsynced)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

std::string FfmpegCommand(const std::string& target) {
    return "ffmpeg -nostdin -y -loglevel error" + FfmpegInputs(Conversion()) +
           " -map 0 -map 1 -c copy '" + target + "'";
}

// ffmpeg's remux of the same streams: it does not sync what it writes.
void BM_FfmpegCopyTwentyMinutes(benchmark::State& state) {
    const std::string command = FfmpegCommand(BenchFile("bench_sync_ffmpeg.avi"));
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
}
BENCHMARK(BM_FfmpegCopyTwentyMinutes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

// The same, with its file synced afterwards (coreutils sync), as the converter does.
void BM_FfmpegCopyTwentyMinutesThenSync(benchmark::State& state) {
    const std::string target = BenchFile("bench_sync_ffmpeg_synced.avi");
    const std::string command = FfmpegCommand(target) + " && sync '" + target + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
}
BENCHMARK(BM_FfmpegCopyTwentyMinutesThenSync)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
