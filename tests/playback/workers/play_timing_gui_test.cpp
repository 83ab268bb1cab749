// ctest: realtime
// One minute of D1 recording with G.726 voice and private data, played by a pane's workers
// with SDL's disk driver catching the sound: the pictures take a minute on the monotonic
// clock, the sound the driver wrote lasts as long by the output's own clock without a gap, and
// picture and sound stay together without a seek to bring them back.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "platform/program_dir.h"
#include "tests/playback/workers/heard_bursts.h"

namespace {

using namespace playtest;

constexpr int kPane = 0;
constexpr int kRate = 8000;
constexpr double kSeconds = 60;

TEST(PlayTiming, OneMinuteTakesOneMinuteWithItsSoundWholeAndInStep) {
    const std::string soundFile =
        platform::TempFilePathUtf8("play_timing_sound_" + std::to_string(getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", soundFile.c_str(), 1);

    RecordingShape shape;
    shape.width = 704;
    shape.height = 576;
    shape.seconds = 60;
    shape.distinct = 100;
    const RecordingEntry entry = MakeRecording("play_timing_60s.qbv", shape);

    PlayStage stage(1, QSize(720, 592));
    DiskSoundTap tap(soundFile);
    const std::int64_t started = PlayClockUs();
    ASSERT_TRUE(Play(kPane, entry));
    ASSERT_TRUE(PumpUntil([&] { return stage.Messages(WM_PLAY_ENDED) == 1; }, 90s));
    const double took = SecondsSince(started);
    ASSERT_TRUE(PlayStage::WaitForEnd(kPane));

    // Pictures: all 1500, the minute on the clock within 1 %.
    const std::vector<PresentedPicture> pictures = stage.Pictures(kPane);
    ASSERT_EQ(pictures.size(), 1500u);
    const double shown = (pictures.back().shownUs - pictures.front().shownUs) / 1e6;
    EXPECT_NEAR(shown, kSeconds - 0.04, kSeconds * 0.01);
    EXPECT_NEAR(took, kSeconds, kSeconds * 0.01);

    // Sound pushed: every frame after the first fill, in order, never sought again, each
    // block within 300 ms of the picture's clock.
    const std::vector<PushedSound> sounds = stage.Sounds(kPane);
    ASSERT_FALSE(sounds.empty());
    for (std::size_t i = 1; i < sounds.size(); ++i)
        ASSERT_EQ(sounds[i].stamp, sounds[i - 1].stamp + sounds[i - 1].duration)
            << "sought again at " << i;
    EXPECT_GE(sounds.back().stamp + sounds.back().duration, 59960u);
    for (const PushedSound& s : sounds)
        EXPECT_NEAR(static_cast<double>(s.stamp), static_cast<double>(s.videoClock), 300.0);
    EXPECT_LT(sounds.front().stamp, 200u);

    // Sound written: from its first to its last sound sample what the output plays in a
    // minute by its own clock (the disk output runs a little slow: it sleeps a buffer's time
    // and then does its own work), without a silent run of more than 40 ms.
    const std::vector<DiskSoundTap::Segment> segments = tap.Segments();
    ASSERT_EQ(segments.size(), 1u);
    const double pace = PaceOf(segments[0]);
    const std::vector<std::int16_t> samples = fixtures::ReadPcm16File(soundFile);
    std::remove(soundFile.c_str());
    std::size_t first = 0, last = samples.size();
    while (first < samples.size() && samples[first] == 0) ++first;
    while (last > first && samples[last - 1] == 0) --last;
    ASSERT_LT(first, last);
    EXPECT_NEAR((last - first) / double(kRate), kSeconds * pace, kSeconds * 0.01)
        << "output pace " << pace;
    std::size_t longestSilence = 0, run = 0;
    for (std::size_t i = first; i < last; ++i) {
        run = samples[i] == 0 ? run + 1 : 0;
        longestSilence = std::max(longestSilence, run);
    }
    EXPECT_LE(longestSilence * 1000.0 / kRate, 40.0);
}

}  // namespace
