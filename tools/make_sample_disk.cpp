// Writes a sample recorder disk into a folder, so that a newcomer's player has something to
// show: four channels recording side by side for three consecutive minutes, ending ten minutes
// before now on the recorder's clock (so that the search page's default range, the first of
// this year to now, finds them), with voice, GPS, overlay and G-sensor private data, every
// event type (manual on every recording, which the search page looks for at first), both
// index copies, the log, the event files and the QUOBDVR folder.
//
//   make_sample_disk FOLDER     writes the disk (the folder is made when missing)
//   make_sample_disk --probe    lists the mounted recorder disks; exit 0 when there is one
//   make_sample_disk --help     this usage
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <filesystem>
#include <string>

#include "media/stream/sei_private_data.h"
#include "shell/recorder_drives.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/sei_builder.h"
#include "tests/fixtures/voice_encoder.h"

namespace {

constexpr int kChannels = 4;
constexpr int kMinutes = 3;
constexpr int kFps = 10;
constexpr int kSeconds = 60;
constexpr int kVoiceFramesPerSecond = 25;  // 320 samples at 8 kHz
constexpr std::uint32_t kEndBeforeNow = 10 * 60;

// The recorder's clock counts local wall time as seconds since 1970, as if it were UTC: the
// first recording starts kMinutes + 10 minutes before now on that clock, on a whole minute,
// and never before the first of this year.
std::uint32_t SampleStart() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::int64_t localNow = static_cast<std::int64_t>(now) + local.tm_gmtoff;
    std::int64_t start = localNow - kEndBeforeNow - kMinutes * kSeconds;
    start -= start % 60;
    const std::int64_t yearStart = localNow - local.tm_yday * 86400LL - local.tm_hour * 3600LL -
                                   local.tm_min * 60LL - local.tm_sec;
    return static_cast<std::uint32_t>(start < yearStart ? yearStart : start);
}

const std::uint32_t kStart = SampleStart();

// "$GPRMC,...*hh" with the check sum over the characters between '$' and '*'.
std::string RmcSentence(std::uint32_t minuteStart, int frame, int channel) {
    const std::time_t at = static_cast<std::time_t>(minuteStart) + frame / kFps;
    std::tm t{};
    gmtime_r(&at, &t);
    const double minutesNorth = 38.5674 + frame * 0.0009 + channel * 0.01;
    const double minutesEast = 3.798 + frame * 0.0011;
    char body[128];
    std::snprintf(body, sizeof(body),
                  "GPRMC,%02d%02d%02d.000,A,22%07.4f,N,114%07.4f,E,%.2f,45.00,%02d%02d%02d,,,A",
                  t.tm_hour, t.tm_min, t.tm_sec, minutesNorth, minutesEast,
                  20.0 + (frame % 30) * 0.5, t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
    unsigned sum = 0;
    for (const char* p = body; *p; ++p) sum ^= static_cast<unsigned char>(*p);
    char sentence[160];
    std::snprintf(sentence, sizeof(sentence), "$%s*%02X", body, sum);
    return sentence;
}

// One group of four length-prefixed overlay lines: the four length bytes, then the texts. A
// length byte counts one more than its text has bytes.
fixtures::Bytes OverlayLines(int channel) {
    const std::string lines[4] = {"BUS 0815", "Line 12", "CH" + std::to_string(channel), "Korvane"};
    fixtures::Bytes item;
    for (const std::string& line : lines)
        item.push_back(static_cast<std::uint8_t>(line.size() + 1));
    for (const std::string& line : lines) item.insert(item.end(), line.begin(), line.end());
    return item;
}

std::string GSensorText(int frame) {
    char text[64];
    std::snprintf(text, sizeof(text), "x:%.2f;y:%.2f;z:%.2f;n:%d", 0.1 * (frame % 7) - 0.3,
                  0.05 * (frame % 5), 0.98 + 0.01 * (frame % 3), frame + 1);
    return text;
}

// Manual recording everywhere, and with it schedule on channel 1, motion on channel 2, alarm
// on channel 3 (index flags: bit 0 schedule, 1 motion, 2 alarm, 3 manual).
constexpr std::uint8_t kFlags[kChannels] = {0x09, 0x0A, 0x0C, 0x08};

// Minute m of a channel: the channel's file holds its minutes one after another.
fixtures::DiskRecording Minute(int channel, int minute) {
    fixtures::DiskRecording r;
    const std::uint32_t start = kStart + static_cast<std::uint32_t>(minute * kSeconds);
    r.fileNo = static_cast<std::uint32_t>(channel - 1);
    r.channel = static_cast<std::uint8_t>(channel);
    r.flags = kFlags[channel - 1];
    r.busNumber = "BUS0815";
    r.spec.width = 352;
    r.spec.height = 288;
    r.spec.fps = kFps;
    r.spec.keyInterval = kFps;
    r.spec.videoFrames = kFps * kSeconds;
    r.spec.startTime = start;
    fixtures::SetRecordingAudio(&r.spec, fixtures::RecordingAudio::G726,
                                kVoiceFramesPerSecond * kSeconds);
    r.spec.videoFilter = [channel, start](int index, std::vector<std::uint8_t> frame) {
        const fixtures::Bytes payload = fixtures::ItemListPayload({
            {kSeiRmcSentence, fixtures::ToBytes(RmcSentence(start, index, channel))},
            {kSeiOverlayLines, OverlayLines(channel)},
            {kSeiGSensor, fixtures::ToBytes(GSensorText(index))},
        });
        return fixtures::WithSeiUnit(frame, fixtures::SeiUnit(payload));
    };
    return r;
}

fixtures::RecorderDiskSpec SampleDisk() {
    fixtures::RecorderDiskSpec spec;
    spec.nrFiles = 8;
    for (int minute = 0; minute < kMinutes; ++minute)
        for (int channel = 1; channel <= kChannels; ++channel)
            spec.recordings.push_back(Minute(channel, minute));
    spec.currentFiles = {2};
    spec.logRecords = {fixtures::MakeLogRecord(0x10, kStart - 60, "Power on"),
                       fixtures::MakeLogRecord(0x01, kStart + 20, "Alarm in 1"),
                       fixtures::MakeLogRecord(0x02, kStart + 35, "Motion CH2"),
                       fixtures::MakeLogRecord(0x01, kStart + 100, "Alarm in 1"),
                       fixtures::MakeLogRecord(0x02, kStart + 130, "Motion CH2"),
                       fixtures::MakeLogRecord(0x20, kStart + 170, "Power off")};
    spec.writeEvents = true;
    spec.events.names = {"Alarm in", "Motion", "Alarm out", "Emergency"};
    // Bits 2k + 2 and 2k + 3 mark the begin and the end of an event of type k.
    auto edge = [](std::uint32_t offset, int type, bool end) {
        return fixtures::EventSpec{kStart + offset, 1u << (2 * type + 2 + (end ? 1 : 0)), 0};
    };
    spec.events.records = {edge(20, 0, false),  edge(30, 0, true),  edge(35, 1, false),
                           edge(50, 1, true),   edge(70, 2, false), edge(80, 2, true),
                           edge(110, 3, false), edge(125, 3, true)};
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

void Usage(std::FILE* to, const char* program) {
    std::fprintf(to,
                 "usage: %s FOLDER    write a sample recorder disk into FOLDER\n"
                 "       %s --probe   list the mounted recorder disks (exit 0 when there is one)\n"
                 "       %s --help    this text\n",
                 program, program, program);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        Usage(stdout, argv[0]);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--probe") == 0) return Probe();
    // A folder named like an option is refused: "./-x" names it.
    if (argc != 2 || argv[1][0] == '-' || argv[1][0] == '\0') {
        if (argc == 2) std::fprintf(stderr, "%s: unknown option %s\n", argv[0], argv[1]);
        Usage(stderr, argv[0]);
        return 2;
    }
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
