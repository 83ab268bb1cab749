// Writes a sample recorder disk into a folder, so that a newcomer's player has something to
// show: three channels of one-minute recordings with voice, GPS, overlay and G-sensor private
// data, both index copies, the log, the event files and the QUOBDVR folder.
//
//   make_sample_disk FOLDER     writes the disk (the folder is made when missing)
//   make_sample_disk --probe    lists the mounted recorder disks; exit 0 when there is one
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include "media/stream/sei_private_data.h"
#include "shell/recorder_drives.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/sei_builder.h"
#include "tests/fixtures/voice_encoder.h"

namespace {

constexpr std::uint32_t kStart = 1714550400;  // 2024-05-01 08:00:00, the recorder's clock
constexpr int kChannels = 3;
constexpr int kFps = 10;
constexpr int kSeconds = 60;
constexpr int kVoiceFramesPerSecond = 25;  // 320 samples at 8 kHz

// "$GPRMC,...*hh" with the check sum over the characters between '$' and '*'.
std::string RmcSentence(int frame, int channel) {
    const int second = frame / kFps;
    const double minutesNorth = 38.5674 + frame * 0.0009 + channel * 0.01;
    const double minutesEast = 3.798 + frame * 0.0011;
    char body[128];
    std::snprintf(body, sizeof(body),
                  "GPRMC,08%02d%02d.000,A,22%07.4f,N,114%07.4f,E,%.2f,45.00,010524,,,A",
                  second / 60, second % 60, minutesNorth, minutesEast, 20.0 + (frame % 30) * 0.5);
    unsigned sum = 0;
    for (const char* p = body; *p; ++p) sum ^= static_cast<unsigned char>(*p);
    char sentence[160];
    std::snprintf(sentence, sizeof(sentence), "$%s*%02X", body, sum);
    return sentence;
}

// One group of four length-prefixed overlay lines: the four lengths, then the texts.
fixtures::Bytes OverlayLines(int channel) {
    const std::string lines[4] = {"BUS 0815", "Line 12", "CH" + std::to_string(channel), "Korvane"};
    fixtures::Bytes item;
    for (const std::string& line : lines) item.push_back(static_cast<std::uint8_t>(line.size()));
    for (const std::string& line : lines) item.insert(item.end(), line.begin(), line.end());
    return item;
}

std::string GSensorText(int frame) {
    char text[64];
    std::snprintf(text, sizeof(text), "x:%.2f;y:%.2f;z:%.2f;n:%d", 0.1 * (frame % 7) - 0.3,
                  0.05 * (frame % 5), 0.98 + 0.01 * (frame % 3), frame + 1);
    return text;
}

fixtures::DiskRecording Channel(int channel) {
    fixtures::DiskRecording r;
    r.fileNo = static_cast<std::uint32_t>(channel - 1);
    r.channel = static_cast<std::uint8_t>(channel);
    r.flags = channel == 2 ? 0x04 : 0x01;  // channel 2 recorded on motion, the others on schedule
    r.busNumber = "BUS0815_" + std::to_string(channel);
    r.spec.width = 352;
    r.spec.height = 288;
    r.spec.fps = kFps;
    r.spec.keyInterval = kFps;
    r.spec.videoFrames = kFps * kSeconds;
    r.spec.startTime = kStart;
    fixtures::SetRecordingAudio(&r.spec, fixtures::RecordingAudio::G726,
                                kVoiceFramesPerSecond * kSeconds);
    r.spec.videoFilter = [channel](int index, std::vector<std::uint8_t> frame) {
        const fixtures::Bytes payload = fixtures::ItemListPayload({
            {kSeiRmcSentence, fixtures::ToBytes(RmcSentence(index, channel))},
            {kSeiOverlayLines, OverlayLines(channel)},
            {kSeiGSensor, fixtures::ToBytes(GSensorText(index))},
        });
        return fixtures::WithSeiUnit(frame, fixtures::SeiUnit(payload));
    };
    return r;
}

fixtures::RecorderDiskSpec SampleDisk() {
    fixtures::RecorderDiskSpec spec;
    spec.nrFiles = 4;
    for (int channel = 1; channel <= kChannels; ++channel)
        spec.recordings.push_back(Channel(channel));
    spec.currentFiles = {2};
    spec.logRecords = {fixtures::MakeLogRecord(0x10, kStart - 60, "Power on"),
                       fixtures::MakeLogRecord(0x01, kStart + 20, "Alarm in 1"),
                       fixtures::MakeLogRecord(0x02, kStart + 35, "Motion CH2")};
    spec.writeEvents = true;
    spec.events.names = {"Alarm in", "Motion"};
    spec.events.records = {{kStart + 20, 1u << 0, 0},
                           {kStart + 30, 1u << 1, 0},
                           {kStart + 40, 1u << 2, 0},
                           {kStart + 50, 1u << 3, 0}};
    return spec;
}

int Probe() {
    int found = 0;
    for (const RecorderDrive& drive : ProbeRecorderDrives()) {
        std::printf("%s\n", drive.rootUtf8.c_str());
        ++found;
    }
    return found > 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER | --probe\n", argv[0]);
        return 2;
    }
    if (std::strcmp(argv[1], "--probe") == 0) return Probe();
    const std::string root = argv[1];
    try {
        std::filesystem::create_directories(root);
        std::filesystem::create_directories(root + "/QUOBDVR");
        fixtures::WriteRecorderDisk(root, SampleDisk());
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "make_sample_disk: %s: %s\n", root.c_str(), failure.what());
        return 1;
    }
    std::printf("sample recorder disk written to %s\n", root.c_str());
    return 0;
}
