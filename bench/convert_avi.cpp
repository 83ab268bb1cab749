// Writing AVI files from recordings with the one AVI export, against the ffmpeg command
// remuxing the same H.264 streams and the same PCM sound into AVI:
// - the converter on one large recording (10 minutes of 704 x 576 with G.726, about 115 MB),
//   against ffmpeg reading raw PCM and against its quicker form over a WAV file
//   (ffmpeg -r 25 -i video.h264 -i sound.wav -c copy out.avi);
// - a backup of 20 recordings of about 10 MB each, against one ffmpeg process writing the
//   20 AVI files (no process start per file on its side) and against one process per file.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_streams.h"
#include "converter/convert_worker.h"
#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "media/export/avi_export.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/voice_encoder.h"

namespace {

constexpr int kLargeSeconds = 600;
constexpr int kBackupSeconds = 52;  // about 10 MB of 704 x 576 with G.726
constexpr int kBackupCount = 20;

using benchstreams::BenchFile;
using benchstreams::FfmpegInputs;
using benchstreams::Streams;
using benchstreams::Write;

const Streams& Large() {
    static const Streams large = Write("bench_convert", kLargeSeconds);
    return large;
}

const std::vector<Streams>& BackupSet() {
    static const std::vector<Streams> set = [] {
        std::vector<Streams> out;
        for (int i = 0; i < kBackupCount; ++i)
            out.push_back(Write("bench_backup" + std::to_string(i), kBackupSeconds));
        return out;
    }();
    return set;
}

double MegaBytes(const std::vector<std::string>& files) {
    double bytes = 0;
    for (const auto& f : files) bytes += double(std::filesystem::file_size(f));
    return bytes / 1e6;
}

void BM_VelmaroConvert(benchmark::State& state) {
    const Streams& f = Large();
    std::wstring source = Utf8ToWide(f.recording.c_str());
    std::wstring target = Utf8ToWide(BenchFile("bench_velmaro.avi").c_str());
    std::atomic<bool> stop{false};
    for (auto _ : state) {
        ConvertResult r = ConvertRecordingToAvi(source, target, nullptr, stop);
        if (r != ConvertResult::Finished) state.SkipWithError("conversion failed");
    }
    state.counters["MB"] = MegaBytes({f.recording});
}
BENCHMARK(BM_VelmaroConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegRemux(benchmark::State& state) {
    const Streams& f = Large();
    std::string target = BenchFile("bench_ffmpeg.avi");
    std::string command = "ffmpeg -nostdin -y -loglevel error" + FfmpegInputs(f) +
                          " -map 0 -map 1 -c copy '" + target + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    }
}
BENCHMARK(BM_FfmpegRemux)->Unit(benchmark::kMillisecond)->UseRealTime();

// ffmpeg's quicker form of the same remux: the sound from a WAV file, the rate as an option.
void BM_FfmpegRemuxWav(benchmark::State& state) {
    const Streams& f = Large();
    std::string target = BenchFile("bench_ffmpeg_wav.avi");
    std::string command = "ffmpeg -nostdin -y -loglevel error -r 25 -i '" + f.h264 + "' -i '" +
                          f.wav + "' -c copy '" + target + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    }
}
BENCHMARK(BM_FfmpegRemuxWav)->Unit(benchmark::kMillisecond)->UseRealTime();

// As the backup writes them: every stored frame of each recording, the room test asked.
void BM_AviBackupTwenty(benchmark::State& state) {
    const std::vector<Streams>& set = BackupSet();
    std::vector<std::wstring> sources, targets;
    std::vector<std::string> recordings;
    for (int i = 0; i < kBackupCount; ++i) {
        sources.push_back(Utf8ToWide(set[i].recording.c_str()));
        recordings.push_back(set[i].recording);
        std::string target = BenchFile("bench_backup" + std::to_string(i) + ".avi");
        targets.push_back(Utf8ToWide(target.c_str()));
    }
    AviExportOptions options;
    options.hasRoom = [](std::uint64_t) { return true; };
    std::atomic<bool> cancel{false};
    options.cancelled = [&cancel] { return cancel.load(std::memory_order_relaxed); };
    for (auto _ : state) {
        for (int i = 0; i < kBackupCount; ++i) {
            if (ExportRecordingToAvi(sources[i], targets[i], options) != AviExportResult::Done)
                state.SkipWithError("export failed");
        }
    }
    state.counters["MB"] = MegaBytes(recordings);
}
BENCHMARK(BM_AviBackupTwenty)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegRemuxTwenty(benchmark::State& state) {
    const std::vector<Streams>& set = BackupSet();
    std::string command = "ffmpeg -nostdin -y -loglevel error";
    for (const Streams& s : set) command += FfmpegInputs(s);
    for (int i = 0; i < kBackupCount; ++i) {
        std::string target = BenchFile("bench_ffmpeg" + std::to_string(i) + ".avi");
        command += " -map " + std::to_string(2 * i) + " -map " + std::to_string(2 * i + 1) +
                   " -c copy '" + target + "'";
    }
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    }
}
BENCHMARK(BM_FfmpegRemuxTwenty)->Unit(benchmark::kMillisecond)->UseRealTime();

// One ffmpeg process per recording, one after another, as a script would run them.
void BM_FfmpegRemuxTwentyProcesses(benchmark::State& state) {
    const std::vector<Streams>& set = BackupSet();
    std::vector<std::string> commands;
    for (int i = 0; i < kBackupCount; ++i) {
        std::string target = BenchFile("bench_ffmpeg" + std::to_string(i) + ".avi");
        commands.push_back("ffmpeg -nostdin -y -loglevel error" + FfmpegInputs(set[i]) +
                           " -map 0 -map 1 -c copy '" + target + "'");
    }
    for (auto _ : state) {
        for (const std::string& command : commands)
            if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    }
}
BENCHMARK(BM_FfmpegRemuxTwentyProcesses)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
