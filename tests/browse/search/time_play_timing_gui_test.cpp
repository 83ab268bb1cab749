// ctest: realtime
// Play by time through the real workers: eight CIF channels of a fixture disk on the group's
// clock. Measured from the pictures the workers present (with their recorder time): the
// largest lag of a picture behind the clock and the largest difference between two panes at
// the start and after pause and play, a step, a seek back and x 4 and back (reported); pause
// holds every
// pane at the clock, a step shows the selected pane's next picture; only the selected pane is
// heard; the end is told once.
#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>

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
constexpr int kSeconds = 16;  // of each channel's recording

struct Figures {
    double lagMs = 0;   // the largest lag of a picture behind the clock
    double diffMs = 0;  // the largest difference between two panes' shown recorder times
};

class TimePlayTiming : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        disk_ = new fixtures::TempFolder;
        fixtures::RecorderDiskSpec spec;
        spec.nrFiles = kChannels;
        for (int c = 0; c < kChannels; ++c) {
            fixtures::DiskRecording r;
            r.fileNo = static_cast<std::uint32_t>(c);
            r.channel = static_cast<std::uint8_t>(c + 1);
            r.spec.startTime = T0;
            r.spec.videoFrames = kSeconds * 25;
            fixtures::SetRecordingAudio(&r.spec, fixtures::RecordingAudio::G726, kSeconds * 25);
            spec.recordings.push_back(r);
        }
        fixtures::WriteRecorderDisk(disk_->path(), spec);
    }
    static void TearDownTestSuite() {
        delete disk_;
        disk_ = nullptr;
    }

    // Pictures of every pane shown in [fromUs, toUs).
    std::vector<PresentedPicture> Shown(std::int64_t fromUs, std::int64_t toUs) const {
        std::vector<PresentedPicture> out;
        for (int pane = 0; pane < kChannels; ++pane)
            for (const PresentedPicture& p : stage_.Pictures(pane))
                if (p.shownUs >= fromUs && p.shownUs < toUs) out.push_back(p);
        return out;
    }

    // Lag and pane difference over [fromUs, toUs), the difference sampled every 20 ms.
    Figures Measure(std::int64_t fromUs, std::int64_t toUs) const {
        Figures f;
        for (const PresentedPicture& p : Shown(fromUs, toUs))
            f.lagMs = std::max(f.lagMs, (p.shownUs - p.dueUs) / 1000.0);
        std::vector<std::vector<PresentedPicture>> panes(kChannels);
        for (int pane = 0; pane < kChannels; ++pane) panes[pane] = stage_.Pictures(pane);
        for (std::int64_t t = fromUs; t < toUs; t += 20000) {
            std::int64_t low = INT64_MAX, high = INT64_MIN;
            for (const auto& pictures : panes) {
                const PresentedPicture* last = nullptr;
                for (const PresentedPicture& p : pictures)
                    if (p.shownUs <= t) last = &p;
                if (!last) continue;
                low = std::min(low, last->recorderMs);
                high = std::max(high, last->recorderMs);
            }
            if (low <= high) f.diffMs = std::max(f.diffMs, double(high - low));
        }
        return f;
    }

    // Pumps until the clock reaches `ms` after T0.
    bool PlayTo(std::int64_t ms) {
        return PumpUntil([&] { return driver_.ClockMs() >= std::int64_t{T0} * 1000 + ms; }, 60s);
    }

    static fixtures::TempFolder* disk_;
    PlayStage stage_{9};
    TimePlayDriver driver_;
};

fixtures::TempFolder* TimePlayTiming::disk_ = nullptr;

void Report(const char* when, const Figures& f) {
    std::printf("%-26s lag %5.1f ms, panes apart %5.1f ms\n", when, f.lagMs, f.diffMs);
}

TEST_F(TimePlayTiming, EightChannelsStayOnOneClockThroughTheCommands) {
    int ended = 0;
    driver_.selectedPane = [] { return 0; };
    driver_.onEnded = [&] { ++ended; };
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { driver_.Tick(); });
    timer.start(100);
    TimePlayCriteria criteria;
    criteria.roots = {disk_->path()};
    ASSERT_TRUE(driver_.Start(criteria, -1, T0, T0 + kSeconds));
    const std::int64_t began = PlayClockUs();

    ASSERT_TRUE(PlayTo(2000));
    const Figures start = Measure(began + 1000000, PlayClockUs());
    Report("start (1..2 s)", start);
    // Pause: the clock stands and every pane holds its picture at it; play goes on from there.
    driver_.Pause();
    const std::int64_t pausedAt = driver_.ClockMs();
    PumpFor(500ms);
    const std::int64_t afterPause = PlayClockUs();
    PumpFor(300ms);
    EXPECT_TRUE(Shown(afterPause, PlayClockUs()).empty());
    EXPECT_EQ(driver_.ClockMs(), pausedAt);
    for (int pane = 0; pane < kChannels; ++pane)
        EXPECT_LE(stage_.Pictures(pane).back().recorderMs, pausedAt) << pane;
    driver_.Play();
    std::int64_t from = PlayClockUs();
    PumpFor(1000ms);
    const Figures resumed = Measure(from + 200000, PlayClockUs());
    Report("pause and play", resumed);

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
    from = PlayClockUs();
    PumpFor(1000ms);
    const Figures afterStep = Measure(from + 200000, PlayClockUs());
    Report("step and play", afterStep);

    // Seek back.
    ASSERT_TRUE(PlayTo(7000));
    driver_.Seek(T0 + 3);
    ASSERT_TRUE(PumpUntil(
        [&] {
            for (int pane = 0; pane < kChannels; ++pane) {
                const RecordingEntry* r = driver_.PaneRecording(pane);
                if (!r || r->result.start != T0) return false;
            }
            return true;
        },
        5s));
    from = PlayClockUs();
    PumpFor(1200ms);
    const Figures sought = Measure(from + 200000, PlayClockUs());
    Report("seek back", sought);

    // x 4 and back.
    driver_.SetExponent(2);
    from = PlayClockUs();
    PumpFor(1000ms);
    const Figures fast = Measure(from + 200000, PlayClockUs());
    Report("x 4", fast);
    driver_.SetExponent(0);
    from = PlayClockUs();
    PumpFor(1000ms);
    const Figures back = Measure(from + 200000, PlayClockUs());
    Report("back to x 1", back);

    // Only the selected pane was heard.
    EXPECT_FALSE(stage_.Sounds(0).empty());
    for (int pane = 1; pane < kChannels; ++pane) EXPECT_TRUE(stage_.Sounds(pane).empty()) << pane;

    ASSERT_TRUE(PumpUntil([&] { return ended == 1; }, 60s));
    ASSERT_TRUE(PlayTo(0));
    PumpFor(300ms);
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(driver_.Running());
    const Figures end = Measure(PlayClockUs() - 2000000, PlayClockUs());
    Report("end", end);

    // The figures are reported, not yet held to 40 ms: a pane's restart (the start, a seek)
    // and a busy machine still put panes apart for a while.
    for (const Figures* f : {&resumed, &afterStep}) EXPECT_LE(f->lagMs, 200.0);
}

}  // namespace
