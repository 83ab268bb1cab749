// ctest: realtime
// Play by time: the heard pane's sound with its picture on the group's clock while SDL's disk
// output plays a few per cent slow. Two channels of a fixture disk whose voice is a tone burst
// at every whole second; the bursts as they reach the output's file against the pictures the
// selected pane was given, from the start and after a seek. Where the pane's picture lags the
// group's clock (catching up after the seek), the burst is measured against the clock, which
// the sound keeps to: the pictures' own lag is the timing test's.
#include <gtest/gtest.h>

#include <QTimer>
#include <cstdio>

#include "browse/search/time_play_driver.h"
#include "playback/workers/group_timeline.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/voice_encoder.h"
#include "tests/playback/workers/heard_bursts.h"

namespace {

using namespace playtest;

constexpr std::uint32_t T0 = 1700000000;
constexpr int kChannels = 2;
constexpr int kSeconds = 30;

TEST(TimePlayLipSync, TheHeardPaneKeepsItsSoundWithItsPictureFromTheStartAndAfterASeek) {
    // One buffer is 32 ms: 33 ms between buffers plays about 3 % slow.
    const std::string soundFile = UseDiskSound("time_play_lip_sync", "33");
    fixtures::TempFolder disk;
    fixtures::RecorderDiskSpec spec;
    spec.nrFiles = kChannels;
    for (int c = 0; c < kChannels; ++c) {
        fixtures::DiskRecording r;
        r.fileNo = static_cast<std::uint32_t>(c);
        r.channel = static_cast<std::uint8_t>(c + 1);
        r.spec.startTime = T0;
        r.spec.videoFrames = kSeconds * 25;
        fixtures::SetRecordingAudioOf(&r.spec, fixtures::RecordingAudio::G726,
                                      BurstSignal(kSeconds));
        spec.recordings.push_back(r);
    }
    fixtures::WriteRecorderDisk(disk.path(), spec);

    PlayStage stage(4);
    TimePlayDriver driver;
    driver.selectedPane = [] { return 0; };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { driver.Tick(); });
    timer.start(100);
    DiskSoundTap tap(soundFile);
    const auto playTo = [&](std::int64_t ms) {
        return PumpUntil([&] { return driver.ClockMs() >= std::int64_t{T0} * 1000 + ms; }, 60s);
    };
    TimePlayCriteria criteria;
    criteria.roots = {disk.path()};
    const std::int64_t started = PlayClockUs();
    ASSERT_TRUE(driver.Start(criteria, -1, T0, T0 + kSeconds));
    ASSERT_TRUE(playTo(11000));
    const GroupAnchor first = driver.Group()->Get();
    const std::int64_t sought = PlayClockUs();
    driver.Seek(T0 + 3);
    ASSERT_TRUE(PumpUntil([&] { return driver.ClockMs() < std::int64_t{T0 + 4} * 1000; }));
    const GroupAnchor second = driver.Group()->Get();
    ASSERT_TRUE(playTo(kSeconds * 1000 - 1500));
    const std::int64_t ended = PlayClockUs();
    driver.Stop();
    timer.stop();

    const std::vector<PresentedPicture> pictures = stage.Pictures(0);
    const std::vector<DiskSoundTap::Segment> segments = tap.Segments();
    std::remove(soundFile.c_str());
    ASSERT_EQ(segments.size(), 1u);  // the heard pane's output only, never opened again
    EXPECT_LT(PaceOf(segments[0]), 0.99);
    const std::vector<Burst> bursts = BurstsOf(segments[0], pictures, T0, [&](double atUs) {
        const GroupAnchor& a = atUs < sought ? first : second;
        return double(a.RecorderMsAt(static_cast<std::int64_t>(atUs)) - std::int64_t{T0} * 1000);
    });
    const struct {
        const char* name;
        std::int64_t fromUs, toUs;
    } stretches[] = {{"by time, from the start", started, sought},
                     {"by time, after a seek", sought, ended}};
    std::size_t heard = 0;
    for (const auto& s : stretches) heard += CheckStretch(s.name, bursts, s.fromUs, s.toUs).size();
    std::printf("by time, slow output (pace %.3f)\n", PaceOf(segments[0]));
    EXPECT_GE(heard, 30u);
}

}  // namespace
