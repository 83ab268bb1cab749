// Which recording each channel plays by time at a clock, from fixture recorder disks: the
// index asked for the recordings overlapping the clock's window (not the page's list), one
// disk, each recording once, channels above MaxChnNum left out; boundaries, gaps in one and in
// every channel (the jump), the range's end told once; and the event segments.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <filesystem>
#include <map>

#include "browse/search/time_play_driver.h"
#include "playback/workers/group_timeline.h"
#include "tests/fixtures/recorder_disk_builder.h"

namespace {

using fixtures::IndexImage;
using fixtures::MakeEntry;
namespace fs = std::filesystem;

constexpr std::uint32_t T0 = 1700000000;

// One file per recording, each of its channel.
struct Rec {
    std::uint8_t channel;
    std::uint32_t from, to;  // seconds after T0 (from may be negative via a large offset)
    std::int64_t fromOffset() const { return static_cast<std::int32_t>(from); }
};

void WriteDisk(const std::string& root, const std::vector<Rec>& recordings,
               bool listFirstTwice = false) {
    IndexImage image(static_cast<std::uint32_t>(recordings.size() + 1));
    for (std::uint32_t n = 0; n < recordings.size(); ++n) {
        const Rec& r = recordings[n];
        image.SetEntries(n, {MakeEntry(0x01, r.channel, T0 + r.from, T0 + r.to, 0, 4096)});
        image.AddUsedFile(n, r.channel);
    }
    if (listFirstTwice) image.SetCurrentFile(recordings[0].channel, 0);
    fs::create_directories(root + "/QUOBDVR");
    fixtures::WriteIndexCopies(root, image);
}

class TimePlayDriverTest : public ::testing::Test {
  protected:
    void SetUp() override {
        driver_.starter = [this](int pane, const PaneStart& start) {
            started_[pane] = start.entry;
            ++starts_;
            return startsSucceed_;
        };
        driver_.stopper = [this](int pane) {
            started_.erase(pane);
            return true;
        };
        driver_.selectedPane = [] { return 0; };
        driver_.onEnded = [this] { ++ended_; };
    }
    // The start second (after T0) of what pane n plays; -1000 for nothing.
    std::int64_t Playing(int pane) const {
        const RecordingEntry* r = driver_.PaneRecording(pane);
        return r ? std::int64_t{r->result.start} - T0 : -1000;
    }
    void At(double secondsAfterT0) {
        driver_.Seek(static_cast<std::uint32_t>(T0 + static_cast<std::int64_t>(secondsAfterT0)));
        if (secondsAfterT0 != static_cast<std::int64_t>(secondsAfterT0)) {
            driver_.Group()->Seek(static_cast<std::int64_t>((T0 + secondsAfterT0) * 1000));
            driver_.Tick();
        }
    }

    fixtures::TempFolder diskA_, diskB_;
    TimePlayDriver driver_;
    std::map<int, RecordingEntry> started_;
    int starts_ = 0;
    int ended_ = 0;
    bool startsSucceed_ = true;
};

const std::uint32_t kBefore = static_cast<std::uint32_t>(-100);  // 100 s before T0

TEST_F(TimePlayDriverTest, EachChannelPlaysTheRecordingAtTheClock) {
    WriteDisk(diskA_.path(),
              {
                  {1, 0, 60},         // channel 1: contiguous boundary at 60
                  {1, 60, 120},       //
                  {2, 0, 61},         // channel 2: 1 s overlap
                  {2, 60, 120},       //
                  {3, 0, 30},         // channel 3: a gap 30 .. 90
                  {3, 90, 120},       //
                  {4, kBefore, 200},  // channel 4: across the requested start
                  {1, 400, 460},      // every channel idle 200 .. 400
                  {5, 0, 460},        // above MaxChnNum
              },
              true);
    WriteDisk(diskB_.path(), {{1, 0, 460}, {6, 0, 460}});
    TimePlayCriteria criteria;
    criteria.roots = {diskA_.path(), diskB_.path()};
    criteria.maxChannels = 4;

    // The raw index lists the first recording twice; the plan keeps it once.
    ChannelRecordings lists = FindTimePlayRecordings(criteria, 0, T0, T0 + 500);
    ASSERT_EQ(lists[0].size(), 3u);
    EXPECT_EQ(std::uint32_t{lists[0][0].result.start}, T0);
    EXPECT_TRUE(lists[4].empty());  // channel 5 is above MaxChnNum
    EXPECT_EQ(lists[3].size(), 1u);

    ASSERT_TRUE(driver_.Start(criteria, -1, T0, T0 + 500));
    EXPECT_EQ(driver_.Disk(), 0);
    driver_.Pause();
    struct Case {
        double at;
        std::int64_t panes[4];  // start second after T0 of the recording each pane plays
    };
    const std::int64_t none = -1000, before = -100;
    const Case cases[] = {
        {0, {0, 0, 0, before}},
        {10, {0, 0, 0, before}},
        {29.5, {0, 0, 0, before}},
        {30, {0, 0, none, before}},
        {59.9, {0, 0, none, before}},
        {60, {60, 0, none, before}},
        {60.9, {60, 0, none, before}},
        {61, {60, 60, none, before}},
        {89.8, {60, 60, 90, before}},
        {100, {60, 60, 90, before}},
        {119.9, {60, 60, 90, before}},
        {120, {none, none, none, before}},
        {199.9, {none, none, none, before}},
        {5, {0, 0, 0, before}},  // back over a boundary
    };
    for (const Case& c : cases) {
        At(c.at);
        for (int pane = 0; pane < 4; ++pane)
            EXPECT_EQ(Playing(pane), c.panes[pane]) << "pane " << pane << " at " << c.at;
        for (int pane = 4; pane < 8; ++pane) EXPECT_EQ(Playing(pane), none);
        EXPECT_EQ(started_.size(), static_cast<std::size_t>(
                                       std::count_if(std::begin(c.panes), std::end(c.panes),
                                                     [&](std::int64_t p) { return p != none; })));
    }

    // Nothing at 250 on any channel: the clock jumps to just before the next start, 400.
    At(250);
    EXPECT_EQ(Playing(0), 400);
    EXPECT_GE(driver_.ClockMs(), std::int64_t{T0 + 399} * 1000);
    EXPECT_LT(driver_.ClockMs(), std::int64_t{T0 + 400} * 1000);
    EXPECT_EQ(ended_, 0);

    // The range's end: a seek there lands a second before it, the panes still playing; the
    // end when the clock reaches it, told once, and play stops.
    At(500);
    EXPECT_EQ(ended_, 0);
    EXPECT_EQ(Playing(0), 400);
    EXPECT_EQ(driver_.ClockMs(), std::int64_t{T0 + 459} * 1000);
    At(500.5);
    EXPECT_EQ(ended_, 1);
    EXPECT_FALSE(driver_.Running());
    EXPECT_TRUE(started_.empty());
    driver_.Tick();
    EXPECT_EQ(ended_, 1);
}

TEST_F(TimePlayDriverTest, TheRowsDiskOrTheFirstDiskWithARecordingNeverTwo) {
    WriteDisk(diskA_.path(), {{1, 1000, 1060}});
    WriteDisk(diskB_.path(), {{1, 0, 60}, {2, 0, 60}});
    TimePlayCriteria criteria;
    criteria.roots = {diskA_.path(), diskB_.path()};
    ASSERT_TRUE(driver_.Start(criteria, -1, T0, T0 + 100));
    EXPECT_EQ(driver_.Disk(), 1);  // disk A has nothing in the range
    EXPECT_EQ(Playing(0), 0);
    EXPECT_EQ(started_[0].path.rfind(diskB_.path(), 0), 0u);
    EXPECT_EQ(Playing(1), 0);

    ASSERT_TRUE(driver_.Start(criteria, 0, T0, T0 + 2000));  // the row's disk
    EXPECT_EQ(driver_.Disk(), 0);
    EXPECT_EQ(Playing(0), 1000);  // the clock starts at the first recording
    EXPECT_EQ(Playing(1), -1000);

    EXPECT_FALSE(driver_.Start(criteria, -1, T0 + 5000, T0 + 6000));
    EXPECT_FALSE(driver_.Running());
}

TEST_F(TimePlayDriverTest, APaneWhoseWorkersDoNotStartTakesTheNextRecording) {
    WriteDisk(diskA_.path(), {{1, 0, 60}, {1, 60, 120}});
    TimePlayCriteria criteria;
    criteria.roots = {diskA_.path()};
    startsSucceed_ = false;
    ASSERT_TRUE(driver_.Start(criteria, -1, T0, T0 + 200));
    driver_.Pause();
    EXPECT_EQ(Playing(0), -1000);
    EXPECT_EQ(starts_, 1);
    // Done for this play, not started again on every tick: the clock goes on to the next
    // recording, which is started once, and then play ends, told once.
    driver_.Tick();
    EXPECT_EQ(starts_, 2);
    EXPECT_EQ(std::uint32_t{started_.begin()->second.result.start}, T0 + 60);
    for (int i = 0; i < 5; ++i) driver_.Tick();
    EXPECT_EQ(starts_, 2);
    EXPECT_EQ(ended_, 1);
}

TEST(TimePlaySegments, EventsFourSecondsApartMergeSixSecondsApartDoNot) {
    // Newest first; 10 s before and after each event. The older event spans T0-10 .. T0+20.
    const auto segments = [](std::uint32_t newerBegin, int index) {
        return MergeEventSegments({newerBegin, T0}, {T0 + 40, T0 + 10}, index, 10, 10);
    };
    const std::vector<EventSegment> four = segments(T0 + 34, -1);  // from T0+24: 4 s after
    ASSERT_EQ(four.size(), 1u);
    EXPECT_EQ(four[0].start, T0 - 10);
    EXPECT_EQ(four[0].end, T0 + 50);
    const std::vector<EventSegment> six = segments(T0 + 36, -1);  // from T0+26: 6 s after
    ASSERT_EQ(six.size(), 2u);
    EXPECT_EQ(six[0].end, T0 + 20);
    EXPECT_EQ(six[1].start, T0 + 26);
    EXPECT_EQ(six[1].end, T0 + 50);
    const std::vector<EventSegment> newest = segments(T0 + 36, 0);  // event 0 and none newer
    ASSERT_EQ(newest.size(), 1u);
    EXPECT_EQ(newest[0].start, T0 + 26);
    // An event inside the segment never shortens it.
    const std::vector<EventSegment> inside =
        MergeEventSegments({T0 + 2, T0}, {T0 + 3, T0 + 30}, -1, 0, 0);
    ASSERT_EQ(inside.size(), 1u);
    EXPECT_EQ(inside[0].end, T0 + 30);
    EXPECT_TRUE(MergeEventSegments({}, {}, -1, 10, 10).empty());
}

TEST_F(TimePlayDriverTest, EventPlayGoesFromSegmentToSegmentAndEndsOnceAfterTheLast) {
    WriteDisk(diskA_.path(), {{1, 0, 300}});
    TimePlayCriteria criteria;
    criteria.roots = {diskA_.path()};
    const ChannelRecordings lists = FindTimePlayRecordings(criteria, 0, T0, T0 + 300);
    ASSERT_TRUE(driver_.StartSegments(lists, {{T0 + 10, T0 + 20}, {T0 + 100, T0 + 110}}));
    driver_.Pause();
    EXPECT_EQ(driver_.ClockSeconds(), T0 + 10);
    driver_.Group()->Seek(std::int64_t{T0 + 20} * 1000);
    driver_.Tick();
    EXPECT_EQ(driver_.ClockSeconds(), T0 + 100);  // the next segment
    EXPECT_EQ(Playing(0), 0);
    driver_.Group()->Seek(std::int64_t{T0 + 110} * 1000);
    driver_.Tick();
    driver_.Tick();
    EXPECT_EQ(ended_, 1);
    EXPECT_FALSE(driver_.Running());
}

}  // namespace

TEST_F(TimePlayDriverTest, ARangeFarBeforeItsRecordingsAndALongGapInEveryChannelPlay) {
    // The page's default range starts on the first of the year; days lie between recordings.
    const std::uint32_t day = 86400;
    WriteDisk(diskA_.path(), {{1, 0, 60}, {2, 0, 60}, {1, 3 * day, 3 * day + 60}});
    TimePlayCriteria criteria;
    criteria.roots = {diskA_.path()};
    ASSERT_TRUE(driver_.Start(criteria, -1, T0 - 200 * day, T0 + 10 * day));
    EXPECT_EQ(Playing(0), 0);
    EXPECT_EQ(Playing(1), 0);
    EXPECT_GE(driver_.ClockMs(), std::int64_t{T0} * 1000 - 1000);

    At(120);  // nothing for three days: on to the next recording once the index told it
    driver_.Tick();
    EXPECT_TRUE(driver_.WindowPending());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !driver_.WindowPending(); }, 10000));
    EXPECT_EQ(Playing(0), 3 * day);
    EXPECT_EQ(Playing(1), -1000);
    EXPECT_EQ(ended_, 0);
    At(3 * day + 61);  // after the last recording: its last second, then the end, told once
    EXPECT_EQ(ended_, 0);
    At(3 * day + 61.5);
    EXPECT_EQ(ended_, 1);
    EXPECT_FALSE(driver_.Running());
}

// The range is the requested one clipped to the recordings; the slider's window is its first
// hour (or all of it when shorter), and moves on to the clock when the clock reaches its end,
// never beyond the range's end. A range inside one recording plays it.
TEST_F(TimePlayDriverTest, TheRangeIsClippedToTheRecordingsAndTheWindowSlidesAtItsEnd) {
    const std::uint32_t hour = 3600;
    WriteDisk(diskA_.path(), {{1, 0, 180}, {2, 20, 150}, {3, 1000, 1000 + 3 * hour}});
    TimePlayCriteria criteria;
    criteria.roots = {diskA_.path()};
    struct Case {
        std::uint32_t from, to;                      // requested, after T0
        std::uint32_t rangeFrom, rangeTo, windowTo;  // after T0
        std::int64_t pane0;                          // start of what pane 0 plays
    };
    const Case cases[] = {
        {kBefore, 500, 0, 180, 180, 0},  // a short disk: the slider spans its recordings
        {10, 20, 10, 20, 20, 0},         // inside one recording of channel 1
        {30, 100, 30, 100, 100, 0},      //
        {100, 999, 100, 180, 180, 0},    // ends with the last recording in the range
        {500, 5 * hour, 1000, 1000 + 3 * hour, 1000 + hour, -1000},  // three hours
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from);
        ASSERT_TRUE(driver_.Start(criteria, -1, T0 + c.from, T0 + c.to));
        driver_.Pause();
        std::uint32_t from = 0, to = 0;
        driver_.Window(&from, &to);
        EXPECT_EQ(driver_.RangeStart(), T0 + c.rangeFrom);
        EXPECT_EQ(driver_.RangeEnd(), T0 + c.rangeTo);
        EXPECT_EQ(from, T0 + c.rangeFrom);
        EXPECT_EQ(to, T0 + c.windowTo);
        EXPECT_EQ(driver_.ClockSeconds(), T0 + c.rangeFrom);
        EXPECT_EQ(Playing(0), c.pane0);
    }
    // The three hours: at the window's end it starts again at the clock; the last window ends
    // with the range; a seek back before the window brings it to the clock.
    const auto window = [&] {
        std::uint32_t from = 0, to = 0;
        driver_.Window(&from, &to);
        return std::make_pair(from - T0, to - T0);
    };
    At(1000 + hour - 1);
    EXPECT_EQ(window(), std::make_pair(1000u, 1000 + hour));
    At(1000 + hour + 5);
    EXPECT_EQ(window(), std::make_pair(1000 + hour + 5, 1000 + 2 * hour + 5));
    At(1000 + 2 * hour + 100);
    EXPECT_EQ(window(), std::make_pair(1000 + 2 * hour + 100, 1000 + 3 * hour));
    At(1000 + 2 * hour);
    EXPECT_EQ(window(), std::make_pair(1000 + 2 * hour, 1000 + 3 * hour));
    EXPECT_EQ(ended_, 0);

    // Play from lists (a folder) and event play clip the same way: the last segment ends
    // with the recordings.
    const ChannelRecordings lists = FindTimePlayRecordings(criteria, 0, T0, T0 + 200);
    ASSERT_TRUE(driver_.StartLists(lists, T0 + 10, T0 + 20));
    EXPECT_EQ(Playing(0), 0);
    EXPECT_EQ(driver_.RangeEnd(), T0 + 20);
    ASSERT_TRUE(driver_.StartSegments(lists, {{T0 + 10, T0 + 20}, {T0 + 170, T0 + 185}}));
    EXPECT_EQ(driver_.RangeStart(), T0 + 10);
    EXPECT_EQ(driver_.RangeEnd(), T0 + 180);
    std::uint32_t from = 0, to = 0;
    driver_.Window(&from, &to);
    EXPECT_EQ(to, T0 + 180);
    driver_.Stop();
}

// A seek back, like one forward, starts each pane afresh at the clock: a pane whose recording
// starts after the clock (a gap of its channel) plays nothing, and with a gap in every channel
// the clock jumps it. Each case seeks from 150 to `to` on a disk of four channels.
TEST_F(TimePlayDriverTest, ASeekBackIntoAGapLeavesTheRecordingsAfterIt) {
    struct Case {
        const char* disk;
        std::vector<Rec> recordings;
        double to;
        std::int64_t panes[4];  // start second after T0 of what each pane plays after the seek
        int restarts;           // panes started afresh by the seek
        double clockFrom, clockTo;
    };
    const std::int64_t none = -1000;
    std::vector<Rec> common, third;
    for (std::uint8_t ch = 1; ch <= 4; ++ch) {
        common.push_back({ch, 0, 60});
        common.push_back({ch, 120, 180});
        if (ch == 3) {
            third.push_back({ch, 0, 60});
            third.push_back({ch, 120, 180});
        } else {
            third.push_back({ch, 0, 180});
        }
    }
    const Case cases[] = {
        {"no channel 60-120", common, 61, {120, 120, 120, 120}, 4, 119.6, 120},
        {"no channel 60-120", common, 90, {120, 120, 120, 120}, 4, 119.6, 120},
        {"no channel 60-120", common, 119, {120, 120, 120, 120}, 4, 119, 120},
        {"no channel 3 60-120", third, 90, {0, 0, none, 0}, 0, 90, 90.1},
        {"no channel 3 60-120", third, 30, {0, 0, 0, 0}, 1, 30, 30.1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.disk) + " to " + std::to_string(c.to));
        WriteDisk(diskA_.path(), c.recordings);
        TimePlayCriteria criteria;
        criteria.roots = {diskA_.path()};
        ASSERT_TRUE(driver_.Start(criteria, -1, T0, T0 + 180));
        driver_.Pause();
        At(150);
        ASSERT_EQ(Playing(2), 120);
        const int before = starts_;
        At(c.to);
        for (int pane = 0; pane < 4; ++pane) {
            EXPECT_EQ(Playing(pane), c.panes[pane]) << "pane " << pane;
            EXPECT_EQ(started_.count(pane), c.panes[pane] == none ? 0u : 1u) << "pane " << pane;
        }
        EXPECT_EQ(starts_ - before, c.restarts);
        EXPECT_GE(driver_.ClockMs(), static_cast<std::int64_t>((T0 + c.clockFrom) * 1000));
        EXPECT_LT(driver_.ClockMs(), static_cast<std::int64_t>((T0 + c.clockTo) * 1000));
        driver_.Stop();
        fs::remove_all(diskA_.path() + "/QUOBDVR");
    }
}

// A window of recordings from the index that comes while a seek's round waits for a pane's stop
// (UI events go on during the wait) replaces the lists under the round: the pane still starts
// the recording at the clock, not the one at its former place in the lists.
TEST_F(TimePlayDriverTest, AWindowThatComesDuringASeeksStopLeavesEachPaneAtTheClock) {
    // Two hours of minute-long recordings in channel 1; channel 2 only in the first minute.
    std::vector<Rec> recordings = {{2, 0, 60}};
    for (std::uint32_t m = 0; m < 120; ++m) recordings.push_back({1, m * 60, m * 60 + 60});
    WriteDisk(diskA_.path(), recordings);
    TimePlayCriteria criteria;
    criteria.roots = {diskA_.path()};
    // A stop takes as long as the index takes to bring the window on its way.
    int stopsDuringFetch = 0;
    driver_.stopper = [&](int pane) {
        if (driver_.WindowPending()) {
            ++stopsDuringFetch;
            EXPECT_TRUE(QTest::qWaitFor([&] { return !driver_.WindowPending(); }, 10000));
        }
        started_.erase(pane);
        return true;
    };
    ASSERT_TRUE(driver_.Start(criteria, -1, T0, T0 + 7200));
    driver_.Pause();
    At(61);  // channel 2 is over: its pane empty
    ASSERT_EQ(Playing(0), 60);
    ASSERT_EQ(Playing(1), -1000);
    // Near the end of the first hour's window: the next one is asked for as the seek's round
    // stops pane 1.
    At(3500);
    EXPECT_EQ(stopsDuringFetch, 1);
    EXPECT_EQ(Playing(0), 3480);
    ASSERT_EQ(started_.count(0), 1u);
    EXPECT_EQ(std::int64_t{started_[0].result.start} - T0, 3480);
    EXPECT_EQ(Playing(1), -1000);
    EXPECT_EQ(started_.count(1), 0u);
    driver_.Stop();  // while the stopper's count is still there
}
