// ctest: realtime
// Play by time through the real workers: eight CIF channels of a fixture disk on the group's
// clock, each a minute made of two recordings with a boundary at 30 s. Measured from the
// pictures the workers present (with their recorder time): the largest lag of a picture behind
// the clock and the largest difference between two panes showing the same moment, at 0, 30 and
// 60 s and 1 s after pause and play, a step, a seek and x 4 and back; the extra gap at the
// boundary; the next recording taken on by the running workers, never started anew; pause
// holds every pane at the clock, a step shows the selected pane's next picture; only the
// selected pane is heard, its sound unbroken across the boundary; the end is told once.
#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <map>

#include "browse/search/time_play_driver.h"
#include "playback/door/play_door.h"
#include "playback/workers/group_timeline.h"
#include "tests/fixtures/recorder_disk_builder.h"
#include "tests/fixtures/voice_encoder.h"
#include "tests/playback/workers/play_stage.h"

namespace {

using namespace playtest;

constexpr std::uint32_t T0 = 1700000000;
constexpr int kChannels = 8;
constexpr int kHalf = 30;  // seconds of each recording; the boundary lies at T0 + kHalf
constexpr std::int64_t kBoundaryMs = std::int64_t{T0 + kHalf} * 1000;
// A picture whose worker waited this long for a CPU since the picture before is late by the
// machine's other work (other test programs), not by the program: counted apart.
constexpr std::int64_t kMachineWaitNs = 10'000'000;
// The limits. The pictures keep within 40 ms of the clock (on a quiet machine the largest
// figures stay under 30 ms). On a machine that runs other test programs beside this one, now
// and then the panes come late together at one moment, by up to two pictures, although no
// worker waited 10 ms for a CPU: the limit holds for 99 of every 100 pictures and for 95 of
// every 100 moments (a moment holds one picture of each pane), and the largest figures,
// reported, are held to two pictures' time.
constexpr double kLimitMs = 40;
constexpr double kMachineLimitMs = 80;

struct Figures {
    double lagMs = 0;      // the largest lag of a picture behind the clock
    double lag99Ms = 0;    // ... of 99 pictures in 100
    double diffMs = 0;     // the largest spread of the times two panes showed one moment
    double diff95Ms = 0;   // ... of 95 moments in 100
    int pictures = 0;      // pictures measured
    int byTheMachine = 0;  // left out: their worker waited for a CPU
};

// The value below which `percent` in 100 of `values` lie (0 for none).
double Percentile(std::vector<double> values, std::size_t percent) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    return values[(values.size() - 1) * percent / 100];
}

struct Seen {
    PresentedPicture picture;
    bool byTheMachine = false;
};

class TimePlayTiming : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        disk_ = new fixtures::TempFolder;
        const fixtures::RecorderDiskSpec spec =
            fixtures::ConsecutiveRecordingsDisk(kChannels, T0, kHalf, 2);
        fixtures::WriteRecorderDisk(disk_->path(), spec);
    }
    static void TearDownTestSuite() {
        delete disk_;
        disk_ = nullptr;
    }

    std::vector<Seen> PaneSeen(int pane) const {
        const std::vector<PresentedPicture> pictures = stage_.Pictures(pane);
        const std::vector<std::int64_t> waits = stage_.CpuWaitsBeforePictures(pane);
        std::vector<Seen> out;
        for (std::size_t i = 0; i < pictures.size(); ++i)
            out.push_back({pictures[i], i < waits.size() && waits[i] >= kMachineWaitNs});
        return out;
    }

    // Lag and spread of the pictures shown in [fromUs, toUs).
    Figures Measure(std::int64_t fromUs, std::int64_t toUs) const {
        Figures f;
        std::vector<double> lags, diffs;
        std::map<std::int64_t, std::pair<std::int64_t, std::int64_t>> shownAt;  // ms: first, last
        for (int pane = 0; pane < kChannels; ++pane)
            for (const Seen& s : PaneSeen(pane)) {
                const PresentedPicture& p = s.picture;
                if (p.shownUs < fromUs || p.shownUs >= toUs) continue;
                if (s.byTheMachine) {
                    ++f.byTheMachine;
                    continue;
                }
                ++f.pictures;
                lags.push_back((p.shownUs - p.dueUs) / 1000.0);
                f.lagMs = std::max(f.lagMs, lags.back());
                auto at = shownAt.emplace(p.recorderMs, std::make_pair(p.shownUs, p.shownUs));
                at.first->second.first = std::min(at.first->second.first, p.shownUs);
                at.first->second.second = std::max(at.first->second.second, p.shownUs);
            }
        for (const auto& at : shownAt) {
            diffs.push_back((at.second.second - at.second.first) / 1000.0);
            f.diffMs = std::max(f.diffMs, diffs.back());
        }
        f.lag99Ms = Percentile(lags, 99);
        f.diff95Ms = Percentile(diffs, 95);
        return f;
    }

    // The figures of the second that starts 1 s after a command.
    Figures SecondAfter(const char* what) {
        const std::int64_t from = PlayClockUs();
        PumpFor(2000ms);
        const Figures f = Measure(from + 1000000, from + 2000000);
        Report(what, f);
        return f;
    }

    // Pumps until the clock reaches `ms` after T0.
    bool PlayTo(std::int64_t ms) {
        return PumpUntil([&] { return driver_.ClockMs() >= std::int64_t{T0} * 1000 + ms; }, 90s);
    }

    // When the clock reaches T0 + `ms` on the monotonic clock, by the group's current anchor.
    std::int64_t DueOf(std::int64_t ms) const {
        return driver_.Group()->Get().DueAt(std::int64_t{T0} * 1000 + ms);
    }

    // The largest extra gap (ms) between the last picture before the boundary and the first
    // after it, over the panes, among pictures shown in [fromUs, toUs); -1 when a pane showed
    // no picture on either side. A pane whose worker waited for a CPU before its first picture
    // after the boundary is counted in `byTheMachine` instead.
    double BoundaryGapMs(std::int64_t fromUs, std::int64_t toUs, int* byTheMachine) const {
        double worst = 0;
        for (int pane = 0; pane < kChannels; ++pane) {
            const std::vector<Seen> seen = PaneSeen(pane);
            const Seen *before = nullptr, *after = nullptr;
            for (const Seen& s : seen) {
                const PresentedPicture& p = s.picture;
                if (p.shownUs < fromUs || p.shownUs >= toUs) continue;
                if (p.recorderMs < kBoundaryMs) before = &s;
                if (p.recorderMs >= kBoundaryMs && !after) after = &s;
            }
            if (!before || !after) return -1;
            if (after->byTheMachine) {
                ++*byTheMachine;
                continue;
            }
            const PresentedPicture &a = before->picture, &b = after->picture;
            EXPECT_EQ(b.recorderMs, kBoundaryMs) << "pane " << pane;
            const double shown = (b.shownUs - a.shownUs) / 1000.0;
            worst = std::max(worst, shown - double(b.recorderMs - a.recorderMs));
        }
        return worst;
    }

    static void Report(const char* when, const Figures& f) {
        std::printf(
            "%-18s lag %5.1f ms (99%% %5.1f), panes apart %5.1f ms (95%% %5.1f); %d pictures, "
            "%d left out\n",
            when, f.lagMs, f.lag99Ms, f.diffMs, f.diff95Ms, f.pictures, f.byTheMachine);
    }

    static fixtures::TempFolder* disk_;
    PlayStage stage_{9};
    TimePlayDriver driver_;
};

fixtures::TempFolder* TimePlayTiming::disk_ = nullptr;

TEST_F(TimePlayTiming, EightChannelsStayOnOneClockAcrossTheBoundaryAndThroughTheCommands) {
    int ended = 0;
    int selected = 0;
    driver_.selectedPane = [&] { return selected; };
    driver_.onEnded = [&] { ++ended; };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { driver_.Tick(); });
    timer.start(100);
    TimePlayCriteria criteria;
    criteria.roots = {disk_->path()};
    ASSERT_TRUE(driver_.Start(criteria, -1, T0, T0 + 2 * kHalf));
    std::vector<std::string> firstHalf, secondHalf;
    for (int pane = 0; pane < kChannels; ++pane) {
        ASSERT_NE(driver_.PaneRecording(pane), nullptr);
        firstHalf.push_back(driver_.PaneRecording(pane)->path);
    }
    std::vector<Figures> held;  // every figure held to the limit

    ASSERT_TRUE(PlayTo(2000));
    held.push_back(Measure(DueOf(500), DueOf(2000)));
    Report("0 s (0.5 .. 2 s)", held.back());

    // Pause: the clock stands and every pane holds its picture at it; play goes on from there.
    driver_.Pause();
    const std::int64_t pausedAt = driver_.ClockMs();
    PumpFor(500ms);
    const std::int64_t afterPause = PlayClockUs();
    PumpFor(300ms);
    for (int pane = 0; pane < kChannels; ++pane) {
        const std::vector<PresentedPicture> pictures = stage_.Pictures(pane);
        EXPECT_TRUE(pictures.empty() || pictures.back().shownUs < afterPause) << pane;
        EXPECT_LE(pictures.back().recorderMs, pausedAt) << pane;
    }
    EXPECT_EQ(driver_.ClockMs(), pausedAt);
    driver_.Play();
    held.push_back(SecondAfter("pause and play"));

    // Step: the clock moves to the selected pane's next picture, every pane shows its own.
    driver_.Pause();
    PumpFor(200ms);
    driver_.Step();
    const std::int64_t stepped = driver_.ClockMs();
    EXPECT_GT(stepped, pausedAt);
    PumpFor(300ms);
    for (int pane = 0; pane < kChannels; ++pane)
        EXPECT_LE(stage_.Pictures(pane).back().recorderMs, stepped) << pane;
    EXPECT_EQ(stage_.Pictures(0).back().recorderMs, stepped);  // the selected pane's picture
    driver_.Play();
    held.push_back(SecondAfter("step and play"));

    // Seek forward inside the recordings, then on across the boundary at x 1.
    driver_.Seek(T0 + 22);
    held.push_back(SecondAfter("seek"));
    const std::int64_t soundFrom = PlayClockUs();
    // The next recordings are opened and their first pictures decoded in these seconds.
    ASSERT_TRUE(PlayTo(kHalf * 1000 - 4000));
    const std::int64_t opensFrom = DueOf(kHalf * 1000 - 3500);
    ASSERT_TRUE(PlayTo(kHalf * 1000 - 1500));
    held.push_back(Measure(opensFrom, DueOf(kHalf * 1000 - 1500)));
    Report("27 s (26.5 .. 28.5)", held.back());
    const std::int64_t boundaryFrom = DueOf(kHalf * 1000 - 1000);
    ASSERT_TRUE(PlayTo(kHalf * 1000 + 2000));
    const std::int64_t boundaryTo = DueOf(kHalf * 1000 + 2000);
    held.push_back(Measure(boundaryFrom, boundaryTo));
    Report("30 s (29 .. 32 s)", held.back());
    int gapByTheMachine = 0;
    const double gap = BoundaryGapMs(boundaryFrom, boundaryTo, &gapByTheMachine);
    std::printf("extra gap at the boundary %5.1f ms (%d panes left out)\n", gap, gapByTheMachine);
    EXPECT_LE(gapByTheMachine, 2);
    EXPECT_GE(gap, 0.0);
    EXPECT_LE(gap, kLimitMs);
    // The running workers took the next recordings on: no start, no stop.
    for (int pane = 0; pane < kChannels; ++pane) {
        const RecordingEntry* r = driver_.PaneRecording(pane);
        ASSERT_NE(r, nullptr) << pane;
        EXPECT_EQ(std::uint32_t{r->result.start}, T0 + kHalf) << pane;
        secondHalf.push_back(r->path);
        EXPECT_EQ(driver_.StartsOf(firstHalf[pane]), 1) << pane;
        EXPECT_EQ(driver_.StartsOf(secondHalf[pane]), 0) << pane;
    }
    const std::int64_t soundTo = PlayClockUs();

    // Pane 1, not heard across the boundary, heard now: its sound is the next recording's,
    // at the clock.
    selected = 1;
    ASSERT_TRUE(PumpUntil([&] { return !stage_.Sounds(1).empty(); }, 5s));
    const std::int64_t heardAt = driver_.ClockMs() - kBoundaryMs;
    EXPECT_NEAR(double(stage_.Sounds(1).front().stamp), double(heardAt), 1500.0);
    selected = 0;

    // Seek back across the boundary: the first recordings play again, and hand over again.
    driver_.Seek(T0 + kHalf - 3);
    held.push_back(SecondAfter("seek back"));
    const std::int64_t againFrom = DueOf(kHalf * 1000 - 1000);
    ASSERT_TRUE(PlayTo(kHalf * 1000 + 1000));
    const double gapAgain = BoundaryGapMs(againFrom, DueOf(kHalf * 1000 + 1000), &gapByTheMachine);
    std::printf("extra gap at the boundary again %5.1f ms (%d panes left out in all)\n", gapAgain,
                gapByTheMachine);
    EXPECT_GE(gapAgain, 0.0);
    EXPECT_LE(gapAgain, kLimitMs);
    EXPECT_LE(gapByTheMachine, 4);
    for (int pane = 0; pane < kChannels; ++pane) {
        EXPECT_EQ(driver_.StartsOf(firstHalf[pane]), 2) << pane;
        EXPECT_EQ(driver_.StartsOf(secondHalf[pane]), 0) << pane;
    }

    // x 4 and back.
    driver_.SetExponent(2);
    const Figures fast = SecondAfter("x 4");
    driver_.SetExponent(0);
    held.push_back(SecondAfter("back to x 1"));
    const std::int64_t lastFrom = DueOf(2 * kHalf * 1000 - 3000);
    const std::int64_t lastTo = DueOf(2 * kHalf * 1000);

    ASSERT_TRUE(PumpUntil([&] { return ended == 1; }, 60s));
    held.push_back(Measure(lastFrom, lastTo));
    Report("60 s (57 .. 60 s)", held.back());
    PumpFor(300ms);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(driver_.Running());

    // At x 1 the panes keep the clock and each other, and it does not grow over the minute.
    for (const Figures& f : held) {
        EXPECT_GT(f.pictures, 0);
        EXPECT_LE(f.lag99Ms, kLimitMs);
        EXPECT_LE(f.diff95Ms, kLimitMs);
        EXPECT_LE(f.lagMs, kMachineLimitMs);
        EXPECT_LE(f.diffMs, kMachineLimitMs);
    }
    EXPECT_GT(fast.pictures, 0);

    // Only the selected panes were heard; across the boundary pane 0's sound went on in order,
    // each block pushed before its moment, so that the output never ran dry.
    for (int pane = 2; pane < kChannels; ++pane) EXPECT_TRUE(stage_.Sounds(pane).empty()) << pane;
    std::vector<PushedSound> sounds;
    for (const PushedSound& s : stage_.Sounds(0))
        if (s.pushedUs >= soundFrom + 1000000 && s.pushedUs < soundTo) sounds.push_back(s);
    ASSERT_GE(sounds.size(), 20u);
    bool crossed = false;
    int late = 0;
    for (std::size_t i = 1; i < sounds.size(); ++i) {
        const PushedSound &a = sounds[i - 1], &b = sounds[i];
        if (b.stamp < a.stamp) {
            // The next recording's sound follows the last of the one before.
            crossed = true;
            EXPECT_GE(std::int64_t{a.stamp} + a.duration, kHalf * 1000 - 40);
            EXPECT_EQ(b.stamp, 0u);
        } else {
            EXPECT_EQ(b.stamp, a.stamp + a.duration) << i;
        }
        if (b.pushedUs > b.dueUs) ++late;
    }
    EXPECT_TRUE(crossed);
    EXPECT_LE(late, 2) << "of " << sounds.size() << " blocks pushed after their moment";
}

}  // namespace
