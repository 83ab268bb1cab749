// ctest: realtime
// A pane's sound heard with its picture while SDL's disk output plays a few per cent slower,
// and then faster, than the monotonic clock: a recording whose voice is a tone burst at every
// whole second, the pictures as the pane was given them, and the moments the bursts reach
// the output's file. One run: from the start on the slow output, a seek, Pause and Play onto
// the fast output, x 4 and back to x 1.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "platform/sdl_audio.h"
#include "tests/playback/workers/heard_bursts.h"

namespace {

using namespace playtest;

constexpr int kPane = 0;
constexpr int kSeconds = 116;
// One buffer is 32 ms: 33 ms between buffers plays about 3 % slow, 30 ms about 6 % fast.
constexpr const char* kSlowDelayMs = "33";
constexpr const char* kFastDelayMs = "30";

RecordingEntry MakeBurstRecording() {
    RecordingShape shape;
    shape.seconds = kSeconds;
    shape.voice = false;
    shape.gps = false;
    fixtures::RecordingSpec spec = SpecOf(shape);
    fixtures::SetRecordingAudioOf(&spec, fixtures::RecordingAudio::G726, BurstSignal(kSeconds));
    fixtures::H264Settings settings;
    settings.width = shape.width;
    settings.height = shape.height;
    settings.keyInterval = shape.keyInterval;
    settings.qp = shape.qp;
    const std::string path = fixtures::TestFilePath("play_lip_sync.qbv");
    RemoveAtExit(path);
    EXPECT_TRUE(fixtures::WriteRecordingFrames(
        path, spec, fixtures::EncodeTestSequence(settings, shape.distinct)));
    RecordingEntry entry;
    entry.path = path;
    entry.result.start = spec.startTime;
    entry.result.end = spec.startTime + kSeconds;
    entry.channel = 0;
    entry.busNumber = L"B1234_01";
    return entry;
}

// A stretch of play at x 1 between two moments of the clock.
struct Stretch {
    const char* name;
    std::int64_t fromUs, toUs;
};

TEST(PlayLipSync, EveryBurstWithItsPictureOnASlowAndAFastOutputThroughSeekPauseAndSpeed) {
    const std::string soundFile = UseDiskSound("play_lip_sync", kSlowDelayMs);
    const RecordingEntry entry = MakeBurstRecording();
    const DWORD start = entry.result.start;
    PlayStage stage(1, QSize(368, 304));
    PlayChannel& pane = PaneOf(kPane);
    DiskSoundTap tap(soundFile);
    const auto reached = [&](std::uint32_t ms) {
        return PumpUntil([&] { return ShownFrom(pane, ms); }, 60s);
    };
    const auto silent = [&] {
        return PumpUntil([] { return platform::SdlAudioOutput::OpenCount() == 0; }, 10s);
    };
    std::vector<Stretch> stretches;

    // The slow output: from the start, then a click on the progress slider.
    std::int64_t from = PlayClockUs();
    ASSERT_TRUE(Play(kPane, entry));
    ASSERT_TRUE(reached(21000));
    stretches.push_back({"slow, from the start", from, PlayClockUs()});
    from = PlayClockUs();
    RequestPaneSeek(kPane, start + 40);
    ASSERT_TRUE(reached(62000));
    stretches.push_back({"slow, after a seek", from, PlayClockUs()});

    // Pause, and Play onto the fast output.
    pane.playState = kPlayPaused;
    ASSERT_TRUE(silent());
    tap.NextSegment();
    setenv("SDL_DISKAUDIODELAY", kFastDelayMs, 1);
    from = PlayClockUs();
    pane.playState = kPlayPlaying;
    ASSERT_TRUE(reached(81000));
    stretches.push_back({"fast, after Pause / Play", from, PlayClockUs()});

    // x 4 and back to x 1, on at the slider's second as the panel does.
    pane.speedExponent = 2;
    ASSERT_TRUE(silent());
    tap.NextSegment();
    ASSERT_TRUE(reached(89000));
    from = PlayClockUs();
    pane.speedExponent = 0;
    RequestPaneSeek(kPane, start + pane.position / 1000);
    ASSERT_TRUE(reached(kSeconds * 1000 - 1500));
    stretches.push_back({"fast, after x 4 and back", from, PlayClockUs()});
    ASSERT_TRUE(StopPanePlay(kPane));

    const std::vector<PresentedPicture> pictures = stage.Pictures(kPane);
    const std::vector<DiskSoundTap::Segment> segments = tap.Segments();
    std::remove(soundFile.c_str());
    ASSERT_EQ(segments.size(), 3u);
    EXPECT_LT(PaceOf(segments[0]), 0.99);
    EXPECT_GT(PaceOf(segments[1]), 1.01);
    EXPECT_GT(PaceOf(segments[2]), 1.01);

    std::vector<Burst> bursts;
    for (const auto& seg : segments)
        for (const Burst& b : BurstsOf(seg, pictures, start)) bursts.push_back(b);
    std::vector<Burst> slow, fast;
    for (const Stretch& s : stretches) {
        const std::vector<Burst> in = CheckStretch(s.name, bursts, s.fromUs, s.toUs);
        std::vector<Burst>& output = s.name[0] == 's' ? slow : fast;
        output.insert(output.end(), in.begin(), in.end());
    }
    for (const auto* set : {&slow, &fast}) {
        const Fit f = FitOf(*set);
        std::printf(
            "%s output (pace %.3f): %zu bursts over %.1f s, start %+6.1f ms, slope %+6.2f ms/s, "
            "largest %5.1f ms\n",
            set == &slow ? "slow" : "fast", PaceOf(segments[set == &slow ? 0 : 1]), f.bursts,
            set->empty() ? 0.0 : (set->back().heardUs - set->front().heardUs) / 1e6, f.startMs,
            f.slopeMsPerS, f.largestMs);
    }
    EXPECT_GE(slow.size(), 40u);
    EXPECT_GE(fast.size(), 40u);
}

}  // namespace
