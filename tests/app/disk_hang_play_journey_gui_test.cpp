// ctest: realtime
// A file played from a disk that stops answering, in the real korvane-player: the disk (a FUSE
// pass-through, tests/fixtures/fault_disk.h) hangs for 30 s while the file plays. Stop brings
// the play button back at once, every tab click is repainted at once, the close box removes
// the window at once, and the process ends soon after the disk answers again, with code 0.
#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/fixtures/fault_disk.h"
#include "tests/fixtures/recording_builder.h"

using namespace player_test;

namespace {

constexpr int kPatience = kLoadedPatienceMs;
constexpr int kHangMs = 30000;
constexpr int kRepaintMs = 500;
constexpr int kStopMs = 1000;
constexpr int kCloseMs = 1000;
constexpr int kEndAfterAnswerMs = 5000;
constexpr int kTabClicks = 6;

class DiskHangPlayJourney : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!mounts_.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
        std::filesystem::create_directories(base_.File("source"));
        std::filesystem::create_directories(base_.File("disk"));
        fixtures::RecordingSpec spec =
            CounterRecording(0, 1, RecorderNow() - 200, 120, 0, 176, 144).spec;
        ASSERT_TRUE(fixtures::WriteRecording(base_.File("source/J1_hang.qbv"), spec));
        disk_ = std::make_unique<fixtures::FaultDisk>(mounts_, base_.File("source"),
                                                      base_.File("disk"));
        if (!disk_->Mounted()) GTEST_SKIP() << disk_->Why();
        ASSERT_TRUE(folder_.ReadyForChannels(1));
    }
    void TearDown() override {
        player_.reset();
        disk_.reset();
    }

    QRect Control(int id) { return ControlIn(screen_.Geometry(window_).size(), id); }
    QImage Shown(int id) { return screen_.Grab(window_, Control(id)); }
    QImage Video() { return screen_.Grab(window_, VideoIn(screen_.Size(window_))); }

    fixtures::TempFolder base_;
    fixtures::TestMounts mounts_;  // undone before the folder goes
    std::unique_ptr<fixtures::FaultDisk> disk_;
    PlayerFolder folder_;
    XServer x_;
    Screen screen_;
    std::unique_ptr<PlayerProcess> player_;
    xcb_window_t window_ = 0;
};

TEST_F(DiskHangPlayJourney, StopTabsAndCloseAnswerWhileTheDiskHangs) {
    const QString script = folder_.File("answers.txt");
    player_ = std::make_unique<PlayerProcess>(
        folder_, InstanceName("disk-hang-play"), 1080,
        PromptEnvironment(script, folder_.File("prompts.log"))
            << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(base_.File("disk"))
            << "SDL_AUDIODRIVER=dummy");
    const std::optional<xcb_window_t> found = player_->WaitForWindow(x_);
    ASSERT_TRUE(found.has_value());
    window_ = *found;
    ASSERT_TRUE(WaitForTabRow(screen_, window_, kPatience));

    // Play file: the player page's open button, the file on the disk.
    ASSERT_TRUE(ShowPage(screen_, window_, kPagePlayer, kPatience));
    ASSERT_TRUE(RestPointer(window_));
    ASSERT_TRUE(
        AppendAnswer(script, "path " + QString::fromStdString(base_.File("disk/J1_hang.qbv"))));
    ASSERT_TRUE(ClickAndRest(window_, Control(kIdOpen).center()));
    int shown = -1;
    ASSERT_TRUE(WaitUntil([&] { return (shown = ReadCounter(Video())) > kJourneyFps; }, kPatience))
        << shown;
    QRect placed;
    ASSERT_TRUE(WaitForSteadyGeometry(screen_, window_, placed, kPatience));
    const QImage pauseLook = Shown(kIdPlay);

    // The disk stops answering; the worker's next read waits on it.
    disk_->Hang();
    QElapsedTimer hang;
    hang.start();
    ASSERT_TRUE(WaitUntil([&] { return disk_->Held() > 0; }, kPatience)) << "no call waits";
    // A moment for the read to be the one left waiting (the picture stands).
    ASSERT_TRUE(WaitForStill(screen_, window_, VideoIn(screen_.Size(window_)), kPatience));

    // Stop: the play button back.
    QElapsedTimer stop;
    stop.start();
    ASSERT_TRUE(ClickAndRest(window_, Control(kIdStop).center()));
    const bool stopped =
        WaitUntil([&] { return DifferentPixels(Shown(kIdPlay), pauseLook) > 0; }, kHangMs);
    const qint64 stopMs = stop.elapsed();

    // Tabs, one after another, until the hang has lasted its time.
    std::vector<qint64> repaints;
    const QRect area = PageArea(screen_.Size(window_));
    int page = kPageSearch;
    while (repaints.size() < kTabClicks || hang.elapsed() < kHangMs - 3000) {
        const QImage before = screen_.Grab(window_, area);
        QElapsedTimer click;
        click.start();
        ASSERT_TRUE(ClickAt(window_, TabCentre(page)));
        const bool painted = WaitUntil(
            [&] { return DifferentPixels(screen_.Grab(window_, area), before) > 0; }, kHangMs);
        repaints.push_back(painted ? click.elapsed() : -1);
        ASSERT_TRUE(WaitForStill(screen_, window_, area, kHangMs));
        page = page == kPageSearch ? kPagePlayer : kPageSearch;
    }

    // The close box, still in the hang.
    ASSERT_TRUE(RestPointer(window_));
    const qint64 closeMs = CloseAndTime(x_, *player_, window_, kHangMs);
    const bool endedInHang = player_->WaitForExit(0);
    ASSERT_TRUE(WaitUntil([&] { return hang.elapsed() >= kHangMs; }, kHangMs + kPatience));
    disk_->Normal();
    QElapsedTimer answered;
    answered.start();
    const bool ended = endedInHang || player_->WaitForExit(kPatience);
    const qint64 endMs = endedInHang ? 0 : answered.elapsed();

    std::string clicks;
    for (qint64 ms : repaints) clicks += std::to_string(ms) + " ";
    std::printf(
        "disk hung %lld ms: Stop's play button after %lld ms; tab repaints (ms): %s; "
        "the window gone %lld ms after the close box; the process ended %s %lld ms "
        "after the disk answered, code %d\n",
        static_cast<long long>(hang.elapsed()), static_cast<long long>(stopMs), clicks.c_str(),
        static_cast<long long>(closeMs), endedInHang ? "(in the hang)" : "",
        static_cast<long long>(endMs), ended ? player_->ExitCode() : -1);
    EXPECT_TRUE(stopped && stopMs <= kStopMs) << stopMs << " ms";
    EXPECT_GE(repaints.size(), static_cast<std::size_t>(kTabClicks));
    for (qint64 ms : repaints) EXPECT_TRUE(ms >= 0 && ms <= kRepaintMs) << clicks;
    EXPECT_TRUE(closeMs >= 0 && closeMs <= kCloseMs) << closeMs << " ms";
    ASSERT_TRUE(ended);
    EXPECT_LE(endMs, kEndAfterAnswerMs);
    EXPECT_FALSE(player_->Crashed());
    EXPECT_EQ(player_->ExitCode(), 0);
}

}  // namespace
