// ctest: realtime
// Play by time: the heard pane's sound with its picture on the group's clock while SDL's disk
// output plays a few per cent slow. Two channels of a fixture disk whose voice is a tone burst
// at every whole second; the bursts as they reach the output's file against the pictures the
// selected pane was given, from the start and after a seek. Where the pane's picture lags the
// group's clock (catching up after the seek), the burst is measured against the clock, which
// the sound keeps to: the pictures' own lag is the timing test's.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QTimer>
#include <cstdio>
#include <cstdlib>

#include "browse/search/time_play_driver.h"
#include "platform/program_dir.h"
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
    const std::string soundFile =
        platform::TempFilePathUtf8("time_play_lip_sync_" + std::to_string(getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", soundFile.c_str(), 1);
    setenv("SDL_DISKAUDIODELAY", "33", 1);  // one buffer is 32 ms: about 3 % slow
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
    for (const auto& s : stretches) {
        SCOPED_TRACE(s.name);
        std::vector<Burst> in;
        for (const Burst& b : bursts)
            if (b.heardUs >= s.fromUs && b.heardUs < s.toUs) in.push_back(b);
        ASSERT_FALSE(in.empty());
        EXPECT_LT(std::abs(in.front().behindMs), 150.0) << "first, second " << in.front().second;
        for (const Burst& b : in) EXPECT_LT(std::abs(b.behindMs), 200.0) << "second " << b.second;
        for (std::size_t i = 1; i < in.size(); ++i)
            EXPECT_EQ(in[i].second, in[i - 1].second + 1) << "after second " << in[i - 1].second;
        heard += in.size();
        int late = 0;
        for (const Burst& b : in) late += b.pictureLate;
        const Fit f = FitOf(in);
        std::printf(
            "%-24s %3zu bursts from second %u: first %+6.1f ms; start %+6.1f ms, slope %+6.2f "
            "ms/s, largest %5.1f ms; %d against the clock, the picture late\n",
            s.name, f.bursts, in.front().second, in.front().behindMs, f.startMs, f.slopeMsPerS,
            f.largestMs, late);
    }
    std::printf("by time, slow output (pace %.3f)\n", PaceOf(segments[0]));
    EXPECT_GE(heard, 30u);
}

}  // namespace
