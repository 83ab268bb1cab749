// ctest: realtime
// Pause and seek on a playing pane with sound: a paused pane keeps its picture and is silent,
// and a seek lands on the key frame before its target with the sound back at once. Steps and
// the seek's order on the time line are play_steps_gui_test.cpp's.
#include <gtest/gtest.h>

#include "platform/surface/video_pane.h"
#include "tests/playback/workers/play_stage.h"

namespace {

using namespace playtest;

constexpr int kPane = 0;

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
    PaneOf(kPane).playState = kPlayPaused;
    ASSERT_TRUE(stage.WaitForStill(kPane));  // the picture in flight when the pause came
    const std::size_t pictures = stage.PictureCount(kPane);
    const std::size_t sounds = stage.Sounds(kPane).size();
    const std::uint32_t position = PaneOf(kPane).position;
    const QImage held = PaneImage();
    ASSERT_FALSE(held.isNull());

    PumpFor(2s);
    EXPECT_EQ(stage.PictureCount(kPane), pictures);
    EXPECT_EQ(stage.Sounds(kPane).size(), sounds);
    EXPECT_EQ(PaneOf(kPane).position, position);
    EXPECT_EQ(PaneImage(), held);
    // The held picture is drawn again meanwhile (every 40 ms), always the same stamp.
    std::size_t redraws = 0;
    for (const PresentedPicture& p : stage.Pictures(kPane, true)) {
        if (!p.redraw) continue;
        ++redraws;
        EXPECT_EQ(p.stamp, stage.Pictures(kPane).back().stamp);
    }
    EXPECT_GE(redraws, 30u);

    // Leaving the pause, the sound follows the picture again.
    PaneOf(kPane).playState = kPlayPlaying;
    EXPECT_TRUE(stage.WaitForPictures(kPane, pictures + 10));
    EXPECT_TRUE(PumpUntil([&] { return stage.Sounds(kPane).size() > sounds + 5; }));
    const std::vector<PushedSound> after = stage.Sounds(kPane);
    for (std::size_t i = sounds; i < after.size(); ++i)
        EXPECT_NEAR(static_cast<double>(after[i].stamp), static_cast<double>(after[i].videoClock),
                    300.0);
}

TEST(PlayCommands, SeekLandsOnTheKeyFrameBeforeItsTargetWithTheSoundBackWithinHalfASecond) {
    RecordingShape shape;
    shape.seconds = 40;
    const RecordingEntry entry = MakeRecording("play_commands_40s.qbv", shape);
    const struct {
        const char* name;
        std::uint32_t fromMs;  // played up to here first
        std::uint32_t toSecond;
    } rows[] = {{"forward", 2000, 30}, {"backward", 34000, 5}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        PlayStage stage;
        ASSERT_TRUE(Play(kPane, entry));
        if (row.fromMs > 10000) RequestPaneSeek(kPane, entry.result.start + row.fromMs / 1000);
        ASSERT_TRUE(PumpUntil([&] { return playtest::ShownFrom(PaneOf(kPane), row.fromMs); }));
        ASSERT_TRUE(PumpUntil([&] { return stage.Sounds(kPane).size() >= 25; }));
        stage.ClearSeen();
        const std::int64_t asked = PlayClockUs();
        const std::uint32_t target = row.toSecond * 1000;
        const auto atTarget = [&](std::uint32_t stamp) {
            return stamp + 2000 >= target && stamp <= target + 2000;
        };
        RequestPaneSeek(kPane, entry.result.start + row.toSecond);
        ASSERT_TRUE(PumpUntil([&] {
            for (const PushedSound& s : stage.Sounds(kPane))
                if (atTarget(s.stamp)) return true;
            return false;
        }));
        ASSERT_TRUE(PumpUntil([&] { return stage.PictureCount(kPane) > 10; }));

        // The first picture at the new place is the key frame in [target - 1.6, target] s.
        const std::vector<PresentedPicture> pictures = stage.Pictures(kPane);
        auto landed = std::find_if(pictures.begin(), pictures.end(),
                                   [&](const PresentedPicture& p) { return atTarget(p.stamp); });
        ASSERT_NE(landed, pictures.end());
        EXPECT_GE(landed->stamp + 1600, target);
        EXPECT_LE(landed->stamp, target);
        EXPECT_EQ(landed->stamp % 1000, 0u);  // key frames each second
        for (auto p = landed; p != pictures.end(); ++p)
            EXPECT_TRUE(atTarget(p->stamp) || p->stamp > target);

        // Sound from the new place within 500 ms, in step with the picture; none from the old
        // place after it.
        bool back = false;
        for (const PushedSound& s : stage.Sounds(kPane)) {
            if (!atTarget(s.stamp)) {
                EXPECT_FALSE(back) << s.stamp;
                continue;
            }
            if (!back) {
                EXPECT_LT((s.pushedUs - asked) / 1000.0, 500.0);
            }
            back = true;
            EXPECT_NEAR(static_cast<double>(s.stamp), static_cast<double>(s.videoClock), 300.0);
        }
    }
}

}  // namespace
