// Pause, step and seek on a playing pane with sound: a paused pane keeps its picture, every
// step shows exactly the next picture, and a seek lands on the key frame before its target
// with the sound back at once.
#include <gtest/gtest.h>

#include "platform/surface/video_pane.h"
#include "tests/playback/workers/play_stage.h"

namespace {

using namespace playtest;

constexpr int kPane = 0;

PlayChannel& Pane() {
    return *g_playChannels[kPane];
}

QImage PaneImage() {
    return qobject_cast<platform::VideoPane*>(g_videoGrid.GetPaneHwnd(kPane))->PresentedPicture();
}

const RecordingEntry& TenSeconds() {
    static const RecordingEntry entry = [] {
        RecordingShape shape;
        return MakeRecording("play_commands_10s.qbv", shape);
    }();
    return entry;
}

TEST(PlayCommands, PausedPaneKeepsItsPictureAndIsSilent) {
    PlayStage stage;
    ASSERT_TRUE(Play(kPane, TenSeconds()));
    ASSERT_TRUE(stage.WaitForPictures(kPane, 20));
    Pane().playState = kPlayPaused;
    PumpFor(300ms);  // the picture in flight when the pause came
    const std::size_t pictures = stage.PictureCount(kPane);
    const std::size_t sounds = stage.Sounds(kPane).size();
    const std::uint32_t position = Pane().position;
    const QImage held = PaneImage();
    ASSERT_FALSE(held.isNull());

    PumpFor(2s);
    EXPECT_EQ(stage.PictureCount(kPane), pictures);
    EXPECT_EQ(stage.Sounds(kPane).size(), sounds);
    EXPECT_EQ(Pane().position, position);
    EXPECT_EQ(PaneImage(), held);
    // The held picture is drawn again meanwhile (every 40 ms), always the same stamp.
    std::size_t redraws = 0;
    for (const PresentedPicture& p : stage.Pictures(kPane, true)) {
        if (!p.redraw) continue;
        ++redraws;
        EXPECT_EQ(p.stamp, stage.Pictures(kPane).back().stamp);
    }
    EXPECT_GE(redraws, 30u);

    Pane().playState = kPlayPlaying;
    EXPECT_TRUE(stage.WaitForPictures(kPane, pictures + 10));
    EXPECT_TRUE(PumpUntil([&] { return stage.Sounds(kPane).size() > sounds + 5; }));
}

TEST(PlayCommands, ThreeStepsShowExactlyThreeConsecutivePicturesFiftyTimesWithSoundOn) {
    PlayStage stage;
    ASSERT_TRUE(Play(kPane, TenSeconds()));
    ASSERT_TRUE(PumpUntil([&] { return stage.Sounds(kPane).size() >= 5; }));
    Pane().playState = kPlayPaused;
    PumpFor(200ms);
    for (int round = 0; round < 50; ++round) {
        SCOPED_TRACE(round);
        const std::vector<PresentedPicture> before = stage.Pictures(kPane);
        for (int step = 0; step < 3; ++step) {
            Pane().playState = kPlayStep;
            ASSERT_TRUE(PumpUntil([] { return Pane().playState == kPlayPausedAfterStep; }, 5s));
        }
        PumpFor(50ms);  // nothing more may come
        const std::vector<PresentedPicture> after = stage.Pictures(kPane);
        ASSERT_EQ(after.size(), before.size() + 3);
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(after[before.size() + k].stamp, before.back().stamp + 40 * (k + 1));
        EXPECT_EQ(Pane().position, after.back().stamp);
    }
    EXPECT_EQ(Pane().audioHold, 0);  // the sound was on, held only by the pause
}

TEST(PlayCommands, SeekLandsOnTheKeyFrameBeforeItsTargetWithTheSoundBackWithinHalfASecond) {
    PlayStage stage;
    RecordingShape shape;
    shape.seconds = 40;
    const RecordingEntry entry = MakeRecording("play_commands_40s.qbv", shape);
    ASSERT_TRUE(Play(kPane, entry));
    ASSERT_TRUE(PumpUntil([&] { return stage.Sounds(kPane).size() >= 25; }));
    stage.ClearSeen();
    const std::int64_t asked = PlayClockUs();
    RequestPaneSeek(kPane, entry.result.start + 30);
    ASSERT_TRUE(PumpUntil([&] {
        for (const PushedSound& s : stage.Sounds(kPane))
            if (s.stamp >= 28000) return true;
        return false;
    }));
    ASSERT_TRUE(PumpUntil([&] { return stage.PictureCount(kPane) > 10; }));

    // The first picture at the new place is a key frame in [28.4, 30.0] s.
    const std::vector<PresentedPicture> pictures = stage.Pictures(kPane);
    auto landed = std::find_if(pictures.begin(), pictures.end(),
                               [](const PresentedPicture& p) { return p.stamp >= 20000; });
    ASSERT_NE(landed, pictures.end());
    EXPECT_GE(landed->stamp, 28400u);
    EXPECT_LE(landed->stamp, 30000u);
    EXPECT_EQ(landed->stamp % 1000, 0u);  // key frames each second
    for (auto p = pictures.begin(); p != landed; ++p) EXPECT_LT(p->stamp, 20000u);

    // Sound from the new place within 500 ms, in step with the picture.
    for (const PushedSound& s : stage.Sounds(kPane)) {
        if (s.stamp < 28000) continue;
        EXPECT_LT((s.pushedUs - asked) / 1000.0, 500.0);
        EXPECT_NEAR(static_cast<double>(s.stamp), static_cast<double>(s.videoClock), 300.0);
        break;
    }
}

}  // namespace
