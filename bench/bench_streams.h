// What the AVI benchmarks share: recordings of 704 x 576 with G.726 written from pictures
// encoded once, and the same streams as ffmpeg's input (the H.264 access units, the decoded
// sound as raw PCM and as a WAV file).
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "media/container/zr_file.h"
#include "media/core/str_convert.h"
#include "tests/fixtures/recording_builder.h"
#include "tests/fixtures/voice_encoder.h"

namespace benchstreams {

constexpr int kEncodedSeconds = 10;  // encoded once, then used in turn

// Every file the benchmark writes (about 1 GB), removed when it ends.
inline std::string BenchFile(const std::string& name) {
    struct Written {
        std::vector<std::string> paths;
        ~Written() {
            std::error_code ec;
            for (const auto& p : paths) std::filesystem::remove(p, ec);
        }
    };
    static Written written;
    written.paths.push_back(fixtures::TestFilePath(name));
    return written.paths.back();
}

// One recording and its streams as ffmpeg's input: the access units and the decoded sound.
struct Streams {
    std::string recording, h264, pcm, wav;
};

// A WAV file of 16-bit mono samples at 8000 Hz.
inline void WriteWav(const std::string& path, const std::string& pcm) {
    const std::uint32_t bytes = std::uint32_t(std::filesystem::file_size(pcm));
    std::ofstream out(path, std::ios::binary);
    auto u32 = [&out](std::uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&out](std::uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
    out.write("RIFF", 4);
    u32(36 + bytes);
    out.write("WAVEfmt ", 8);
    u32(16);
    u16(1);  // PCM
    u16(1);
    u32(8000);
    u32(16000);
    u16(2);
    u16(16);
    out.write("data", 4);
    u32(bytes);
    std::ifstream in(pcm, std::ios::binary);
    out << in.rdbuf();
}

inline fixtures::RecordingSpec Spec(int seconds) {
    fixtures::RecordingSpec spec;
    spec.width = 704;
    spec.height = 576;
    spec.videoFrames = seconds * 25;
    fixtures::SetRecordingAudio(&spec, fixtures::RecordingAudio::G726, seconds * 25);
    return spec;
}

inline const std::vector<fixtures::EncodedFrame>& Encoded() {
    static const std::vector<fixtures::EncodedFrame> frames = [] {
        fixtures::RecordingSpec once = Spec(kEncodedSeconds);
        return fixtures::EncodeRecordingVideo(once);
    }();
    return frames;
}

inline Streams Write(const std::string& name, int seconds) {
    Streams s;
    s.recording = BenchFile(name + ".qbv");
    fixtures::WrittenRecording written;
    fixtures::WriteRecordingFrames(s.recording, Spec(seconds), Encoded(), &written);
    s.h264 = BenchFile(name + ".h264");
    s.pcm = BenchFile(name + ".pcm");
    std::ofstream video(s.h264, std::ios::binary), audio(s.pcm, std::ios::binary);
    for (const auto& f : written.VideoFrames())
        video.write(reinterpret_cast<const char*>(f.data.data()), long(f.data.size()));
    MediaFileHandle* h = ZR_FileOpen(Utf8ToWide(s.recording.c_str()).c_str(), 0, kZrFileRead);
    for (const auto& f : written.AudioFrames()) {
        BYTE out[1024];
        DWORD length = 0;
        ZR_FileDecodeAudio(h, f.data.data(), DWORD(f.data.size()), out, sizeof out, &length);
        audio.write(reinterpret_cast<const char*>(out), length);
    }
    ZR_FileClose(h);
    audio.close();
    s.wav = BenchFile(name + ".wav");
    WriteWav(s.wav, s.pcm);
    return s;
}

inline std::string FfmpegInputs(const Streams& s) {
    return " -f h264 -framerate 25 -i '" + s.h264 + "' -f s16le -ar 8000 -ac 1 -i '" + s.pcm + "'";
}

}  // namespace benchstreams
