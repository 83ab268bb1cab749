// Recorder disks for the journeys through the real player: manual recordings dated just
// before now on the recorder's clock (so that the search page's default criteria find them),
// whose pictures carry their frame number (tests/fixtures/frame_counter.h).
#pragma once

#include <QByteArray>
#include <QFile>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>

#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/sei_builder.h"
#include "tests/fixtures/voice_encoder.h"

namespace player_test {

constexpr int kJourneyFps = 25;

// Now on the recorder's clock: local wall time counted as if it were UTC.
inline std::uint32_t RecorderNow() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return static_cast<std::uint32_t>(now + local.tm_gmtoff);
}

// A manual recording with voice of `seconds`, frame i showing the number firstCounter + i.
inline fixtures::DiskRecording CounterRecording(std::uint32_t fileNo, std::uint8_t channel,
                                                std::uint32_t start, int seconds, int firstCounter,
                                                int width, int height) {
    fixtures::DiskRecording r;
    r.fileNo = fileNo;
    r.channel = channel;
    r.flags = 0x08;  // manual
    r.busNumber = "J1";
    r.spec.startTime = start;
    r.spec.width = width;
    r.spec.height = height;
    r.spec.fps = kJourneyFps;
    r.spec.videoFrames = seconds * kJourneyFps;
    r.spec.frameCounter = true;
    r.spec.firstCounter = firstCounter;
    fixtures::SetRecordingAudio(&r.spec, fixtures::RecordingAudio::G726, r.spec.videoFrames);
    return r;
}

// A disk of `channels` cameras recording side by side for `seconds` (176 x 144 counter
// pictures, channel c in file c - 1), ending `endsAgo` seconds before now.
inline void WriteSideBySideDisk(const std::string& root, int channels, int seconds, int endsAgo) {
    fixtures::RecorderDiskSpec spec;
    spec.nrFiles = channels;
    const std::uint32_t start = RecorderNow() - seconds - endsAgo;
    for (int c = 1; c <= channels; ++c)
        spec.recordings.push_back(
            CounterRecording(c - 1, static_cast<std::uint8_t>(c), start, seconds, 0, 176, 144));
    fixtures::WriteRecorderDisk(root, spec);
}

// `count` recordings of 6 s (176 x 144 counter pictures) a minute apart from two hours ago,
// on channels 1 .. `channels` in turn, recording i in file i.
inline fixtures::RecorderDiskSpec MinuteApartRecordings(int count, int channels) {
    fixtures::RecorderDiskSpec spec;
    spec.nrFiles = count;
    const std::uint32_t start = RecorderNow() - 7200;
    for (int i = 0; i < count; ++i)
        spec.recordings.push_back(CounterRecording(std::uint32_t(i), std::uint8_t(1 + i % channels),
                                                   start + std::uint32_t(i) * 60, 6, 0, 176, 144));
    return spec;
}

// A caption under the counter (a caret text: two lines at the picture's bottom left).
inline void AddCaption(fixtures::RecordingSpec* spec, int channel) {
    const std::string text = "CH" + std::to_string(channel) + "^J1";
    spec->videoFilter = [text](int, std::vector<std::uint8_t> frame) {
        return fixtures::WithSeiUnit(
            frame, fixtures::SeiUnit(fixtures::ItemListPayload({{1, fixtures::ToBytes(text)}})));
    };
}

// Every regular file under a disk's root with its bytes, to tell whether anything changed.
inline std::map<std::string, QByteArray> DiskBytes(const std::string& root) {
    std::map<std::string, QByteArray> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        QFile f(QString::fromStdString(e.path().string()));
        f.open(QIODevice::ReadOnly);
        files[e.path().string()] = f.readAll();
    }
    return files;
}

}  // namespace player_test
