// A pane's fast play on a silent recording after normal play: x 2, x 1, x 2 again and on
// from a seek, every picture at or after the one before, nothing heard. The speeds' paces and
// their sound are play_speed_gui_test.cpp's.
#include <gtest/gtest.h>

#include "tests/playback/workers/play_stage.h"

namespace {

using namespace playtest;

constexpr int kPane = 0;

TEST(PlaySpeed, FastAgainAfterNormalPlayNeverGoesBack) {
    PlayStage stage;
    RecordingShape shape;
    shape.seconds = 60;
    shape.voice = false;
    const RecordingEntry entry = MakeRecording("play_speed_silent_60s.qbv", shape);
    ASSERT_TRUE(Play(kPane, entry));
    ASSERT_TRUE(stage.WaitForPictures(kPane, 10));
    // x2, then x1 for a while: the skip interval of the first x2 lies behind by then.
    PaneOf(kPane).speedExponent = 1;
    PumpFor(2s);
    PaneOf(kPane).speedExponent = 0;
    PumpFor(3s);
    PaneOf(kPane).speedExponent = 1;
    PumpFor(2s);
    // And on from a seek at x2.
    const std::uint32_t beforeSeek = PaneOf(kPane).position;
    RequestPaneSeek(kPane, entry.result.start + 30);
    ASSERT_TRUE(PumpUntil([&] { return PaneOf(kPane).position >= 28400; }));
    PumpFor(1s);

    const std::vector<PresentedPicture> pictures = stage.Pictures(kPane);
    ASSERT_GT(pictures.size(), 100u);
    EXPECT_LT(beforeSeek, 28400u);
    for (std::size_t i = 1; i < pictures.size(); ++i)
        EXPECT_GE(pictures[i].stamp, pictures[i - 1].stamp) << "went back at " << i;
    EXPECT_GT(pictures.back().stamp, 30000u);
    EXPECT_TRUE(stage.Sounds(kPane).empty());
}

}  // namespace
