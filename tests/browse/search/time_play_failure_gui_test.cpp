// Play by time through the real workers over recordings that fail: one that does not open,
// a container shorter than its index (followed by a gap, and followed closely by the next
// recording), the next recording of a pane that does not open, a 10-minute hole in one
// channel. The other channels play on, every recording is started at most once, the clock
// jumps the hole of every channel and the range ends, told once.
#include <gtest/gtest.h>

#include <QTimer>
#include <filesystem>

#include "browse/search/time_play_driver.h"
#include "platform/surface/video_pane.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/playback/workers/play_stage.h"

namespace {

using namespace playtest;

constexpr std::uint32_t T0 = 1700000000;
constexpr std::uint32_t kLate = 605;  // after the hole: every channel plays 605 .. 610 s

struct Piece {
    int channel;              // 1-based
    std::uint32_t from;       // seconds after T0
    int seconds;              // of pictures in the container
    std::uint32_t index = 0;  // seconds the index lists; 0: as many as the container holds
    bool removed = false;     // the file is gone: the recording does not open
};

TEST(TimePlayFailures, TheOtherChannelsPlayOnEachRecordingStartsOnceAndTheRangeEnds) {
    std::vector<Piece> pieces = {
        {1, 0, 5},            // a 10-minute hole in channel 1 from 5 s
        {2, 0, 10, 0, true},  // does not open
        {3, 0, 5, 10},        // shorter than its index, then a gap
        {4, 0, 10},           // plays on through all of it
        {5, 0, 5},            //
        {5, 5, 5, 0, true},   // the next recording does not open
        {6, 0, 3, 5},         // shorter than its index, the next close by
        {6, 5, 5},            //
    };
    for (int channel = 1; channel <= 6; ++channel) pieces.push_back({channel, kLate, 5});
    fixtures::TempFolder disk;
    fixtures::RecorderDiskSpec spec;
    spec.nrFiles = static_cast<std::uint32_t>(pieces.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        fixtures::DiskRecording r;
        r.fileNo = static_cast<std::uint32_t>(i);
        r.channel = static_cast<std::uint8_t>(pieces[i].channel);
        r.spec.startTime = T0 + pieces[i].from;
        r.spec.videoFrames = pieces[i].seconds * 25;
        r.indexSeconds = pieces[i].index;
        spec.recordings.push_back(r);
    }
    fixtures::WriteRecorderDisk(disk.path(), spec);
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (pieces[i].removed) std::filesystem::remove(disk.File(fixtures::ZebFileName(i)));

    PlayStage stage(9);
    TimePlayDriver driver;
    int ended = 0;
    driver.selectedPane = [] { return 0; };
    driver.onEnded = [&] { ++ended; };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { driver.Tick(); });
    timer.start(100);
    TimePlayCriteria criteria;
    criteria.roots = {disk.path()};
    const ChannelRecordings lists = FindTimePlayRecordings(criteria, 0, T0, T0 + kLate + 5);
    ASSERT_TRUE(driver.Start(criteria, 0, T0, T0 + kLate + 5));
    const std::int64_t t0 = std::int64_t{T0} * 1000;
    // In its hole channel 1's pane is empty while channel 4's shows its picture.
    ASSERT_TRUE(PumpUntil([&] { return driver.ClockMs() >= t0 + 7000; }, 30s));
    const auto surface = [](int pane) {
        return qobject_cast<platform::VideoPane*>(g_videoGrid.GetPaneHwnd(pane));
    };
    ASSERT_TRUE(surface(0) && surface(3));
    EXPECT_TRUE(surface(0)->PresentedPicture().isNull());
    EXPECT_FALSE(surface(3)->PresentedPicture().isNull());
    ASSERT_TRUE(PumpUntil([&] { return ended > 0; }, 60s));
    PumpFor(300ms);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(driver.Running());

    for (const auto& channel : lists)
        for (const RecordingEntry& r : channel) EXPECT_LE(driver.StartsOf(r.path), 1) << r.path;
    // A next recording taken on by the running workers is not started.
    EXPECT_EQ(driver.StartsOf(lists[5][1].path), 0);
    EXPECT_EQ(driver.StartsOf(lists[4][1].path), 0);

    const auto shown = [&](int pane, std::int64_t fromMs, std::int64_t toMs) {
        int n = 0;
        for (const PresentedPicture& p : stage.Pictures(pane))
            if (p.recorderMs >= t0 + fromMs && p.recorderMs < t0 + toMs) ++n;
        return n;
    };
    // Channel 4 played on while channel 1 was in its hole, 2 failed and 3 ended early.
    EXPECT_GT(shown(3, 9000, 10000), 10);
    EXPECT_GT(shown(0, 4000, 5000), 10);
    EXPECT_EQ(shown(1, 0, 10000), 0);
    EXPECT_GT(shown(2, 4000, 5000), 10);
    EXPECT_EQ(shown(2, 5000, 10000), 0);
    EXPECT_EQ(shown(4, 5000, 10000), 0);  // its next did not open
    // The short container's pane went on with the next recording at its moment.
    EXPECT_GT(shown(5, 2000, 3000), 10);
    EXPECT_GT(shown(5, 5000, 6000), 10);
    // Nothing played in the hole of every channel; after it every channel plays to the end.
    for (int pane = 0; pane < 6; ++pane) {
        EXPECT_EQ(shown(pane, 10000, kLate * 1000), 0) << pane;
        EXPECT_GT(shown(pane, kLate * 1000 + 3000, kLate * 1000 + 5000), 25) << pane;
    }
}

}  // namespace
