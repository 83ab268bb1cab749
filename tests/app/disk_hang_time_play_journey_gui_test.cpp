// ctest: realtime
// Play by time on a recorder disk that stops answering, in the real korvane-player: the disk
// (a FUSE pass-through, tests/fixtures/fault_disk.h) hangs before Play by time is pressed, or
// while it plays as the play's window of recordings moves on. The window answers every click
// meanwhile, shows that the start waits (its buttons greyed), Stop leaves it and the close box
// removes the window at once; once the disk answers, Play by time plays, and a play whose disk
// hung goes on with the recordings its next window brings.
#include <QElapsedTimer>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "tests/app/click_answer_times.h"
#include "tests/app/time_play_session.h"
#include "tests/fixtures/fault_disk.h"

using namespace player_test;

namespace {

constexpr int kPatience = kLoadedPatienceMs;
// One channel: a short recording, one just before the end of the play's first window of
// recordings (an hour of recorder time) and one that only the next window holds. Their frame
// numbers start at 0, 1000 and 2000 (the counter counts to 4095).
constexpr int kLateStart = 3000, kLastStart = 4000, kSpanSeconds = 4010;
constexpr int kLastFirstFrame = 2000;

void WriteHourApartDisk(const std::string& root) {
    const std::uint32_t t0 = RecorderNow() - kSpanSeconds - 10;
    fixtures::RecorderDiskSpec spec;
    spec.nrFiles = 1;
    const int starts[] = {0, kLateStart, kLastStart};
    for (int i = 0; i < 3; ++i)
        spec.recordings.push_back(CounterRecording(0, 1, t0 + std::uint32_t(starts[i]), 10,
                                                   i * kLastFirstFrame / 2, 176, 144));
    fixtures::WriteRecorderDisk(root, spec);
}

class DiskHangTimePlayJourney : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!mounts_.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
        const std::string source = base_.File("source");
        card_ = base_.File("card");
        std::filesystem::create_directories(source);
        std::filesystem::create_directories(card_);
        WriteHourApartDisk(source);
        disk_ = std::make_unique<fixtures::FaultDisk>(mounts_, source, card_);
        if (!disk_->Mounted()) GTEST_SKIP() << disk_->Why();
        ASSERT_TRUE(folder_.ReadyForChannels(1));
        session_ = std::make_unique<TimePlaySession>(folder_, card_, "disk-hang-time-play");
        ASSERT_TRUE(session_->Search());
    }
    void TearDown() override {
        if (disk_) disk_->Normal();  // held calls return before the player goes
        session_.reset();
        disk_.reset();
    }

    xcb_window_t Window() { return session_->Window(); }
    Screen& Shown() { return session_->ScreenOf(); }
    QImage PlayByTimeButton() {
        return Shown().Grab(Window(), PageControlRect<CSearchDlg>(CSearchDlg::kIdPlayByTime));
    }
    // The first pane's frame number (-1: none read); play by time shows four panes.
    int Counter() { return session_->Panes()[0]; }

    // Waits until the first pane shows a frame in [least, least + 250): false after the wait,
    // with the last frame read in `shown`.
    bool ShowsFrom(int least, int* shown) {
        return WaitUntil(
            [&] {
                *shown = Counter();
                return *shown >= least && *shown < least + 250;
            },
            kPatience);
    }

    // A disk that does not answer is told once at most (the drive watch may meet the hang).
    void ExpectToldOnceAtMost() {
        const QStringList told = session_->Prompts();
        EXPECT_LE(told.size(), 1) << told.join('\n').toStdString();
        for (const QString& line : told)
            EXPECT_TRUE(line.contains(QString::fromStdString(card_))) << line.toStdString();
    }

    // Clicks on the log and the search tabs in turn while the disk hangs: each answered
    // within the limit. Ends on the search page.
    ClickTimes ClickTabsInTurn(const char* when) {
        const QRect area = PageArea(Shown().Size(Window()));
        const ClickTimes times = ClickInTurn(
            [&](int n) {
                const QImage before = Shown().Grab(Window(), area);
                return ClickShownAfter(
                    Window(), TabCentre(n % 2 == 0 ? kPageLog : kPageSearch),
                    [&] { return DifferentPixels(Shown().Grab(Window(), area), before) > 0; },
                    kShownWithinMs);
            },
            kHangMs, 1000, kLeastClicks, kClickLimitMs);
        std::printf("%s: %d tab clicks, the slowest shown after %lld ms\n", when, times.clicks,
                    static_cast<long long>(times.slowestMs));
        return times;
    }

    fixtures::TempFolder base_;
    fixtures::TestMounts mounts_;  // undone before the folders go
    std::string card_;
    std::unique_ptr<fixtures::FaultDisk> disk_;
    PlayerFolder folder_;
    std::unique_ptr<TimePlaySession> session_;
};

TEST_F(DiskHangTimePlayJourney, AStartOnAHangingDiskWaitsBesideTheWindowAndStopLeavesIt) {
    const QImage ready = PlayByTimeButton();
    disk_->Hang();
    ASSERT_TRUE(ClickAndRest(Window(), PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime)));
    ASSERT_TRUE(WaitUntil([&] { return disk_->Held() > 0; }, kPatience)) << "no call waits";
    ASSERT_TRUE(
        WaitUntil([&] { return DifferentPixels(PlayByTimeButton(), ready) > 0; }, kPatience))
        << "the start shows that it waits (its button greyed)";
    session_->Save("disk-hang-time-play-waiting");
    const ClickTimes clicks = ClickTabsInTurn("hanging, Play by time waiting");
    EXPECT_LE(clicks.slowestMs, kClickLimitMs);

    // Stop on the player page leaves the start: the search page's buttons come back while
    // the disk still hangs.
    ASSERT_TRUE(ShowPage(Shown(), Window(), kPagePlayer, kPatience));
    QElapsedTimer stop;
    stop.start();
    ASSERT_TRUE(ClickAndRest(Window(), session_->Control(kIdStop).center()));
    ASSERT_TRUE(ShowPage(Shown(), Window(), kPageSearch, kPatience));
    EXPECT_TRUE(
        WaitUntil([&] { return DifferentPixels(PlayByTimeButton(), ready) == 0; }, kPatience))
        << "Stop left the start";
    std::printf("the start left %lld ms after Stop\n", static_cast<long long>(stop.elapsed()));
    EXPECT_GT(disk_->Held(), 0) << "the disk still hung when the start was left";

    // The disk answers: Play by time plays.
    disk_->Normal();
    ASSERT_TRUE(ClickAndRest(Window(), PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime)));
    int shown = -1;
    EXPECT_TRUE(ShowsFrom(5 * kJourneyFps, &shown))
        << "Play by time plays once the disk answers; frame " << shown;
    ExpectToldOnceAtMost();
}

TEST_F(DiskHangTimePlayJourney, TheCloseBoxRemovesTheWindowWhileAStartWaitsOnTheDisk) {
    disk_->Hang();
    ASSERT_TRUE(ClickAndRest(Window(), PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime)));
    ASSERT_TRUE(WaitUntil([&] { return disk_->Held() > 0; }, kPatience)) << "no call waits";
    const qint64 closeMs = CloseAndTime(session_->X(), session_->Player(), Window(), kHangMs);
    std::printf("window gone %lld ms after the close box\n", static_cast<long long>(closeMs));
    EXPECT_GE(closeMs, 0) << "the window went";
    EXPECT_LE(closeMs, kCloseLimitMs);
    disk_->Normal();
    QElapsedTimer answered;
    answered.start();
    ASSERT_TRUE(session_->Player().WaitForExit(kPatience));
    EXPECT_LE(answered.elapsed(), kExitLimitMs);
    EXPECT_FALSE(session_->Player().Crashed());
    EXPECT_EQ(session_->Player().ExitCode(), 0);
}

TEST_F(DiskHangTimePlayJourney, APlayWhoseDiskHangsAsItsWindowMovesOnKeepsTheWindowAnswering) {
    ASSERT_TRUE(ClickAndRest(Window(), PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime)));
    int shown = -1;
    ASSERT_TRUE(ShowsFrom(2 * kJourneyFps, &shown)) << "the first recording plays; frame " << shown;
    // The disk hangs in the first recording: the clock goes on over the gap to the recording
    // near the first window's end, and the next window is asked of the disk while it hangs.
    disk_->Hang();
    const ClickTimes clicks = ClickTabsInTurn("hanging, during play by time");
    EXPECT_LE(clicks.slowestMs, kClickLimitMs);
    ASSERT_TRUE(ShowPage(Shown(), Window(), kPagePlayer, kPatience));
    session_->Save("disk-hang-time-play-playing");
    disk_->Normal();
    // The recording only the next window holds plays.
    EXPECT_TRUE(ShowsFrom(kLastFirstFrame + 2 * kJourneyFps, &shown))
        << "play goes on with the next window's recordings; frame " << shown;
    session_->Save("disk-hang-time-play-answered");
    ExpectToldOnceAtMost();
}

}  // namespace
