// A pane's video time line: when a stamp is due at each speed, and that an anchor is read only
// by the run that set it, so a worker of a former run never paces by the next run's pictures.
#include "playback/workers/pane_timeline.h"

#include <gtest/gtest.h>

#include "playback/context/play_channel.h"
#include "playback/workers/play_clock.h"

namespace {

TEST(PaneTimeline, StampsAreDueAtTheirDistanceOverTheSpeed) {
    const struct {
        int exponent;
        std::uint32_t stamp;
        std::int64_t dueUs;
    } rows[] = {{0, 11040, 1040000}, {-5, 10040, 1280000}, {-1, 10040, 80000},
                {1, 12000, 1000000}, {5, 42000, 1000000},  {0, 9960, -40000}};
    for (const auto& row : rows) {
        TimelineAnchor anchor;
        anchor.clockUs = 0;
        anchor.stamp = 10000;
        anchor.exponent = row.exponent;
        EXPECT_EQ(anchor.DueAt(row.stamp), row.dueUs) << row.exponent << " " << row.stamp;
        EXPECT_DOUBLE_EQ(anchor.StampAt(row.dueUs), row.stamp) << row.exponent;
    }
}

TEST(PaneTimeline, AnAnchorBelongsToItsRun) {
    PlayRun former, current;
    PaneTimeline timeline;
    TimelineAnchor anchor;
    timeline.Begin(&current);
    EXPECT_FALSE(timeline.Get(&current, &anchor));  // none before the first picture
    timeline.Anchor(&former, 5, 500, 0);            // a former run's worker: ignored
    EXPECT_FALSE(timeline.Get(&current, &anchor));
    timeline.Anchor(&current, 7, 700, 1);
    ASSERT_TRUE(timeline.Get(&current, &anchor));
    EXPECT_EQ(anchor.stamp, 700u);
    EXPECT_EQ(anchor.exponent, 1);
    EXPECT_FALSE(timeline.Get(&former, &anchor));

    // A seek counts, and leaves no anchor until the next picture carries the count.
    timeline.NoteSeek(&current);
    EXPECT_FALSE(timeline.Get(&current, &anchor));
    timeline.Anchor(&current, 9, 900, 0);
    ASSERT_TRUE(timeline.Get(&current, &anchor));
    EXPECT_EQ(anchor.seeks, timeline.Seeks(&current));
    EXPECT_EQ(anchor.generation, 2u);

    timeline.Finish(&former);
    EXPECT_FALSE(timeline.Finished(&current));
    timeline.Finish(&current);
    EXPECT_TRUE(timeline.Finished(&current));
    EXPECT_FALSE(timeline.Get(&current, &anchor));
    timeline.Begin(&former);  // the next run starts clean
    EXPECT_FALSE(timeline.Finished(&former));
}

TEST(PaneTimeline, SlicedWaitEndsWhenInterrupted) {
    std::atomic<bool> stop{false};
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the stop comes mid-wait
        stop = true;
    });
    const std::int64_t start = PlayClockUs();
    EXPECT_FALSE(WaitForUs(32000000, [&] { return stop.load(); }));  // a 1/32 wait of 32 s
    EXPECT_LT(PlayClockUs() - start, 1000000);
    stopper.join();
    EXPECT_TRUE(WaitForUs(20000, [] { return false; }));
    EXPECT_GE(PlayClockUs() - start, 70000);
}

}  // namespace
