// Steps and seeks on a playing pane with sound: every step shows exactly the next picture,
// and a seek is on the pane's time line before its request is cleared.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "playback/workers/pane_timeline.h"
#include "tests/playback/workers/play_stage.h"

namespace {

using namespace playtest;

constexpr int kPane = 0;

TEST(PlayCommands, ThreeStepsShowExactlyThreeConsecutivePicturesFiftyTimesWithSoundOn) {
    const RecordingEntry entry = MakeRecording("play_steps_10s.qbv", RecordingShape{});
    PlayStage stage;
    ASSERT_TRUE(Play(kPane, entry));
    ASSERT_TRUE(PumpUntil([&] { return stage.Sounds(kPane).size() >= 5; }));
    PaneOf(kPane).playState = kPlayPaused;
    ASSERT_TRUE(stage.WaitForStill(kPane));
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const std::vector<PresentedPicture> before = stage.Pictures(kPane);
        for (int step = 0; step < 3; ++step) {
            PaneOf(kPane).playState = kPlayStep;
            ASSERT_TRUE(
                PumpUntil([] { return PaneOf(kPane).playState == kPlayPausedAfterStep; }, 5s));
        }
        PumpFor(50ms);  // nothing more may come
        const std::vector<PresentedPicture> after = stage.Pictures(kPane);
        ASSERT_EQ(after.size(), before.size() + 3);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(after[before.size() + k].stamp, before.back().stamp + 40 * (k + 1));
        EXPECT_EQ(PaneOf(kPane).position, after.back().stamp);
    }
    EXPECT_EQ(PaneOf(kPane).audioHold, 0);  // the sound was on, held only by the pause
}

// The sound worker takes the picture's anchor as soon as the seek request is gone, so the seek
// must be noted on the time line by then: an anchor from before the seek would put the sound
// at the old place (after a seek back it waited there, silent, for the picture to come back).
// A watcher spins on the request and looks at the time line the moment it reads it cleared.
TEST(PlayCommands, ASeekIsOnTheTimeLineBeforeItsRequestIsCleared) {
    RecordingShape shape;
    shape.seconds = 40;
    const RecordingEntry entry = MakeRecording("play_commands_seek_order.qbv", shape);
    PlayStage stage;
    ASSERT_TRUE(Play(kPane, entry));
    ASSERT_TRUE(stage.WaitForPictures(kPane, 5));
    const std::shared_ptr<PlayRun> run = PaneOf(kPane).CurrentRun();
    PaneTimeline& timeline = GetPaneTimeline(kPane);
    int unnoted = 0;
    for (int round = 0; round < 300; ++round) {
        const std::uint64_t before = timeline.Seeks(run.get());
        std::atomic<bool> watched{false};
        RequestPaneSeek(kPane, entry.result.start + 2 + round % 30);
        std::thread watcher([&] {
            const auto limit = std::chrono::steady_clock::now() + 10s;
            while (run->videoSeekRequest && std::chrono::steady_clock::now() < limit) {
            }
            if (timeline.Seeks(run.get()) == before) ++unnoted;
            watched = true;
        });
        const bool done = PumpUntil([&] { return watched.load(); });
        watcher.join();
        ASSERT_TRUE(done);
        ASSERT_FALSE(run->videoSeekRequest) << round;
    }
    EXPECT_EQ(unnoted, 0);
}

}  // namespace
