// ctest: realtime
// A pane's speed exponent on a playing recording with sound: slow play stretches the time
// line by 2^-e, fast play skips forward at about 2^e and never back, the sound is heard only
// at normal speed, and a speed change ends even a 1/32 wait at once. Fast play again after
// normal play is play_speed_forward_gui_test.cpp's.
#include <gtest/gtest.h>

#include "tests/playback/workers/play_stage.h"

namespace {

using namespace playtest;

constexpr int kPane = 0;

const RecordingEntry& TwoMinutes() {
    static const RecordingEntry entry = [] {
        RecordingShape shape;
        shape.seconds = 120;
        shape.keyInterval = 50;
        shape.distinct = 100;
        return MakeRecording("play_speed_120s.qbv", shape);
    }();
    return entry;
}

// The pictures presented after `sinceUs`.
std::vector<PresentedPicture> PicturesAfter(const PlayStage& stage, std::int64_t sinceUs) {
    std::vector<PresentedPicture> out;
    for (const PresentedPicture& p : stage.Pictures(kPane))
        if (p.shownUs > sinceUs) out.push_back(p);
    return out;
}

// Milliseconds of sound pushed after `sinceUs`.
std::uint32_t SoundAfter(const PlayStage& stage, std::int64_t sinceUs) {
    std::uint32_t ms = 0;
    for (const PushedSound& s : stage.Sounds(kPane))
        if (s.pushedUs > sinceUs) ms += s.duration;
    return ms;
}

TEST(PlaySpeed, SlowPlayStretchesFastPlaySkipsForwardSoundOnlyAtNormalSpeed) {
    const struct {
        int exponent;
        std::uint32_t segmentMs;  // slow and normal rows: recording time measured
    } rows[] = {{-5, 120}, {-1, 2000}, {0, 3000}, {1, 0}, {3, 0}, {5, 0}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.exponent);
        PlayStage stage;
        ASSERT_TRUE(Play(kPane, TwoMinutes()));
        ASSERT_TRUE(PumpUntil([&] { return stage.Sounds(kPane).size() >= 10; }));
        const std::int64_t changed = PlayClockUs();
        PaneOf(kPane).speedExponent = row.exponent;
        // Settled: what was queued or in flight when the speed changed is out.
        const std::int64_t settled = changed + 60000;

        if (row.exponent <= 0) {
            ASSERT_TRUE(PumpUntil([&] { return !PicturesAfter(stage, settled).empty(); }, 5s));
            const PresentedPicture first = PicturesAfter(stage, settled).front();
            ASSERT_TRUE(PumpUntil(
                [&] {
                    const auto later = PicturesAfter(stage, settled);
                    return later.back().stamp >= first.stamp + row.segmentMs;
                },
                10s));
            const auto later = PicturesAfter(stage, settled);
            const PresentedPicture& last = later.back();
            ASSERT_EQ(last.stamp, first.stamp + row.segmentMs);
            const double expected = row.segmentMs / 1000.0 / Pow2(row.exponent);
            EXPECT_NEAR((last.shownUs - first.shownUs) / 1e6, expected, expected * 0.03);
            for (std::size_t i = 1; i < later.size(); ++i)
                EXPECT_EQ(later[i].stamp, later[i - 1].stamp + 40);
        } else {
            PumpFor(2s);
            const auto later = PicturesAfter(stage, settled + 100000);
            ASSERT_GE(later.size(), 2u);
            for (std::size_t i = 1; i < later.size(); ++i)
                ASSERT_GE(later[i].stamp, later[i - 1].stamp) << "went back at " << i;
            const double wall = (later.back().shownUs - later.front().shownUs) / 1e6;
            const double advanced = (later.back().stamp - later.front().stamp) / 1000.0;
            EXPECT_GE(advanced / wall, 0.7 * Pow2(row.exponent))
                << advanced << " s in " << wall << " s";
        }
        if (row.exponent == 0) {
            EXPECT_GT(SoundAfter(stage, settled), 2500u);
        } else {
            EXPECT_EQ(SoundAfter(stage, settled), 0u);
            // Back to normal speed: the wait in progress (1.28 s at 1/32) ends at once, and
            // the sound comes back.
            const std::int64_t back = PlayClockUs();
            PaneOf(kPane).speedExponent = 0;
            ASSERT_TRUE(PumpUntil([&] { return !PicturesAfter(stage, back).empty(); }, 5s));
            EXPECT_LT((PicturesAfter(stage, back).front().shownUs - back) / 1000.0, 150.0);
            EXPECT_TRUE(PumpUntil([&] { return SoundAfter(stage, back) > 200; }, 3s));
        }
    }
}

}  // namespace
