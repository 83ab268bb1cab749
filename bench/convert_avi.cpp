// Converting a large recording (10 minutes of 704 x 576 with G.726 audio, about 115 MB) to AVI with
// the converter's worker, against the ffmpeg command remuxing the same H.264 stream and the same
// PCM audio into AVI.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "converter/convert_worker.h"
#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/voice_encoder.h"

namespace {

constexpr int kSeconds = 600;
constexpr int kEncodedSeconds = 10;  // encoded once, then used in turn

struct Fixture {
    std::string recording, h264, pcm;

    Fixture() {
        fixtures::RecordingSpec spec;
        spec.width = 704;
        spec.height = 576;
        spec.videoFrames = kSeconds * 25;
        fixtures::SetRecordingAudio(&spec, fixtures::RecordingAudio::G726, kSeconds * 25);
        recording = fixtures::TestFilePath("bench_convert.qbv");
        fixtures::WrittenRecording written;
        fixtures::RecordingSpec once = spec;
        once.videoFrames = kEncodedSeconds * 25;
        fixtures::WriteRecordingFrames(recording, spec, fixtures::EncodeRecordingVideo(once),
                                       &written);
        // The same streams as ffmpeg's input: the access units and the decoded audio.
        h264 = fixtures::TestFilePath("bench_convert.h264");
        pcm = fixtures::TestFilePath("bench_convert.pcm");
        std::ofstream video(h264, std::ios::binary), audio(pcm, std::ios::binary);
        for (const auto& f : written.VideoFrames())
            video.write(reinterpret_cast<const char*>(f.data.data()), long(f.data.size()));
        MediaFileHandle* h = ZR_FileOpen(Utf8ToWide(recording.c_str()).c_str(), 0, kZrFileRead);
        for (const auto& f : written.AudioFrames()) {
            BYTE out[1024];
            DWORD length = 0;
            ZR_FileDecodeAudio(h, f.data.data(), DWORD(f.data.size()), out, sizeof out, &length);
            audio.write(reinterpret_cast<const char*>(out), length);
        }
        ZR_FileClose(h);
    }
};

const Fixture& Data() {
    static Fixture fixture;
    return fixture;
}

void BM_VelmaroConvert(benchmark::State& state) {
    const Fixture& f = Data();
    std::wstring source = Utf8ToWide(f.recording.c_str());
    std::wstring target = Utf8ToWide(fixtures::TestFilePath("bench_velmaro.avi").c_str());
    std::atomic<bool> stop{false};
    for (auto _ : state) {
        ConvertResult r = ConvertRecordingToAvi(source, target, nullptr, stop);
        if (r != ConvertResult::Finished) state.SkipWithError("conversion failed");
    }
}
BENCHMARK(BM_VelmaroConvert)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegRemux(benchmark::State& state) {
    const Fixture& f = Data();
    std::string target = fixtures::TestFilePath("bench_ffmpeg.avi");
    std::string command = "ffmpeg -nostdin -y -loglevel error -f h264 -framerate 25 -i '" + f.h264 +
                          "' -f s16le -ar 8000 -ac 1 -i '" + f.pcm + "' -map 0 -map 1 -c copy '" +
                          target + "'";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) state.SkipWithError("ffmpeg failed");
    }
}
BENCHMARK(BM_FfmpegRemux)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
