// ctest: realtime
// Play by time through the real workers: a seek that comes while the panes are still opening
// their recordings (right after the start, once the first handles are open, once the first
// picture is out), back before the recordings the panes open and forward past them. Every
// stop a seek makes ends within a second, and every pane then shows a picture from the
// recording at the clock.
#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <functional>

#include "browse/search/time_play_driver.h"
#include "playback/door/play_door.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/playback/workers/play_stage.h"

namespace {

using namespace playtest;

constexpr std::uint32_t T0 = 1700000000;
constexpr int kChannels = 4;
constexpr int kSeconds = 10;  // each channel: recordings [0, 10) and [10, 20) s after T0
constexpr std::int64_t kStopLimitUs = 1000000;

TEST(TimePlaySeekAtStart, EveryStopOfASeekWhileThePanesOpenEndsWithinASecond) {
    fixtures::TempFolder disk;
    fixtures::WriteRecorderDisk(disk.path(),
                                fixtures::ConsecutiveRecordingsDisk(kChannels, T0, kSeconds, 2));
    PlayStage stage(4);
    // Every stop the driver makes is timed (the counts outlive the driver, whose end stops).
    std::int64_t slowestStopUs = 0, slowestOfAllUs = 0;
    int stops = 0, failedStops = 0;
    TimePlayDriver driver;
    driver.selectedPane = [] { return 0; };
    driver.stopper = [&](int pane) {
        const std::int64_t from = PlayClockUs();
        const bool ended = StopPane(pane);
        slowestStopUs = std::max(slowestStopUs, PlayClockUs() - from);
        slowestOfAllUs = std::max(slowestOfAllUs, slowestStopUs);
        ++stops;
        failedStops += ended ? 0 : 1;
        return ended;
    };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { driver.Tick(); });
    timer.start(100);
    TimePlayCriteria criteria;
    criteria.roots = {disk.path()};

    // When, after the start, the seek comes.
    const auto anyHandle = [] {
        for (int pane = 0; pane < kChannels; ++pane)
            if (PaneOf(pane).HasVideoHandle() || PaneOf(pane).HasAudioHandle()) return true;
        return false;
    };
    const auto anyPicture = [&] {
        for (int pane = 0; pane < kChannels; ++pane)
            if (stage.PictureCount(pane) > 0) return true;
        return false;
    };
    const std::function<bool()> moments[] = {[] { return true; }, anyHandle, anyPicture};
    struct Jump {
        std::uint32_t from, to;  // seconds after T0
    };
    const Jump jumps[] = {{15, 5}, {5, 15}};  // back before the recordings opened, forward
    const std::int64_t t0Ms = std::int64_t{T0} * 1000;

    for (int round = 0; round < 24; ++round) {
        const Jump& jump = jumps[round % 2];
        const std::function<bool()>& moment = moments[(round / 2) % 3];
        SCOPED_TRACE(testing::Message() << "round " << round << ": " << jump.from << " -> "
                                        << jump.to << " s, moment " << (round / 2) % 3);
        stage.ClearSeen();
        ASSERT_TRUE(driver.Start(criteria, 0, T0 + jump.from, T0 + 2 * kSeconds));
        ASSERT_TRUE(PumpUntil(moment, 10s));
        slowestStopUs = 0;
        const std::int64_t seekFrom = PlayClockUs();
        driver.Seek(T0 + jump.to);
        const std::int64_t seekUs = PlayClockUs() - seekFrom;
        EXPECT_LT(slowestStopUs, kStopLimitUs);
        EXPECT_LT(seekUs, kStopLimitUs);
        // Each pane shows a picture of the recording at the clock.
        const std::int64_t landMs = t0Ms + std::int64_t{jump.to} * 1000;
        const auto landed = [&] {
            for (int pane = 0; pane < kChannels; ++pane) {
                const std::vector<PresentedPicture> pictures = stage.Pictures(pane);
                if (std::none_of(pictures.begin(), pictures.end(), [&](const PresentedPicture& p) {
                        return p.recorderMs >= landMs && p.recorderMs < landMs + kSeconds * 1000;
                    }))
                    return false;
            }
            return true;
        };
        EXPECT_TRUE(PumpUntil(landed, 10s));
        slowestStopUs = 0;
        driver.Stop();
        EXPECT_LT(slowestStopUs, kStopLimitUs) << "the stop after the seek";
        if (HasFailure()) break;
    }
    EXPECT_EQ(failedStops, 0) << "of " << stops << " stops";
    std::printf("%d stops, %d failed, the slowest %.3f s\n", stops, failedStops,
                slowestOfAllUs / 1e6);
}

}  // namespace
