// ctest: realtime
// The search page's row work on a recorder disk that hangs, in the real korvane-player process:
// a lock, a play by file and Empty each wait for the card on a worker while the window answers
// every tab click, the card that does not answer is told once, and each ends with its result
// once the card answers (the index locked, the row playing, Empty's question). The close box
// removes the window at once while a lock waits, and the player ends as soon as the card
// answers. The card is a fault disk in a mount namespace of the test's own.
#include <QElapsedTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

#include "browse/search/search_dlg.h"
#include "media/disk/recorder_index.h"
#include "platform/profile_ini.h"
#include "tests/app/click_answer_times.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/fixtures/fault_disk.h"

using namespace player_test;
namespace fs = std::filesystem;

namespace {

constexpr int kPatience = 60000;
constexpr int kSearchPage = 0;
constexpr int kLogPage = 2;
constexpr int kRows = 6;
// Each command waits this long on the hanging card while the tabs are clicked.
constexpr int kWaitMs = 10000;
constexpr int kStopId = 1011;  // the player page's Stop

class DiskHangLockJourney : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.Ready());
        folder_.AddButtonImages();
        if (!mounts_.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
        source_ = base_.File("source");
        card_ = base_.File("card");
        for (const std::string& f : {source_, card_}) fs::create_directories(f);
        fixtures::WriteRecorderDisk(source_, MinuteApartRecordings(kRows, 2));
        disk_ = std::make_unique<fixtures::FaultDisk>(mounts_, source_, card_);
        if (!disk_->Mounted()) GTEST_SKIP() << disk_->Why();
        ASSERT_TRUE(
            platform::WriteProfileString(folder_.File("Vevavuviz.dat"), "XML", "Language", "1"));
        script_ = folder_.File("answers.txt");
        log_ = folder_.File("prompts.log");
        player_ = std::make_unique<PlayerProcess>(
            folder_, InstanceName("disk-hang-lock"), 1080,
            PromptEnvironment(script_, log_)
                << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(card_)
                << "SDL_AUDIODRIVER=dummy");
        const std::optional<xcb_window_t> found = player_->WaitForWindow(x_);
        ASSERT_TRUE(found.has_value());
        window_ = *found;
        ASSERT_TRUE(
            WaitUntil([&] { return screen_.LitPixels(window_, List()) > 1000; }, kPatience));
        emptyLines_ = Lines();
        ASSERT_TRUE(SearchAndSelect());
    }
    void TearDown() override {
        if (disk_) disk_->Normal();  // held calls return before the daemon goes
        player_.reset();
    }

    QRect Control(int id) { return PageControlIn<CSearchDlg>(screen_.Size(window_), id); }
    QRect List() { return Control(CSearchDlg::kIdList); }
    QPoint FirstRow() { return List().topLeft() + QPoint(200, 32); }
    int Lines() { return TextLines(screen_.Grab(window_), List().adjusted(2, 2, -2, -2)); }
    int Rows() { return Lines() - emptyLines_; }
    bool ClickControl(int id) { return ClickAndRest(window_, Control(id).center()); }
    // Search, then the first row selected; true once the rows are listed.
    bool SearchAndSelect() {
        const bool listed = ClickControl(CSearchDlg::kIdSearch) &&
                            WaitUntil([&] { return Rows() == kRows; }, kPatience);
        EXPECT_TRUE(listed) << Rows() << " rows";
        return listed && ClickAndRest(window_, FirstRow());
    }
    std::string Prompts() { return LogLines(log_).join('\n').toStdString(); }
    int Told(const QString& what) {
        const QStringList lines = LogLines(log_);
        return int(std::count_if(lines.begin(), lines.end(),
                                 [&](const QString& l) { return l.contains(what); }));
    }
    int ToldSilent() { return Told(QString::fromStdString(card_) + " does not answer"); }
    bool LockFromMenu() {
        return MenuKeys(x_, player_->Pid(), window_, FirstRow(), {"Down", "Return"}, kPatience);
    }

    // The card's entries locked, read from the card's own folder.
    int LockedEntries() {
        index_query query{};
        query.channel_mask = 0xFFFF;
        query.event_mask = 0x1F;
        query.start = 0;
        query.end = 0xFFFFFFFF;
        query.lock_filter = 2;
        std::vector<index_result> results(64);
        const int found = index_search_all(&source_, 1, &query, results.data(), 64);
        return int(std::count_if(results.begin(), results.begin() + std::max(found, 0),
                                 [](const index_result& r) { return (r.flags & 0x80) != 0; }));
    }

    // Tab clicks in turn (the log page, then the search page) while the card hangs under a
    // command: each shown within the limit. Ends on the search page.
    void ClicksAnswerWhileHanging(const char* under) {
        ASSERT_TRUE(WaitUntil([&] { return disk_->Held() > 0; }, kPatience))
            << under << ": the card was asked";
        const QRect area = PageArea(screen_.Size(window_));
        const ClickTimes times = ClickInTurn(
            [&](int n) {
                const QImage before = screen_.Grab(window_, area);
                return ClickShownAfter(
                    window_, TabCentre(n % 2 == 0 ? kLogPage : kSearchPage),
                    [&] { return DifferentPixels(screen_.Grab(window_, area), before) > 0; },
                    kShownWithinMs);
            },
            kWaitMs, 1000, kLeastClicks, kClickLimitMs);
        std::printf("%s, the card hanging: %d tab clicks, slowest shown in %lld ms\n", under,
                    times.clicks, static_cast<long long>(times.slowestMs));
        EXPECT_GT(disk_->Held(), 0) << under << ": the card hung all along";
    }

    PlayerFolder folder_;
    fixtures::TempFolder base_;
    fixtures::TestMounts mounts_;  // undone before the folders go
    std::string source_, card_;
    std::unique_ptr<fixtures::FaultDisk> disk_;
    QString script_, log_;
    XServer x_;
    Screen screen_;
    std::unique_ptr<PlayerProcess> player_;
    xcb_window_t window_ = 0;
    int emptyLines_ = 0;
};

TEST_F(DiskHangLockJourney, LockPlayAndEmptyWaitForAHangingCardWithTheWindowAnswering) {
    ASSERT_EQ(LockedEntries(), 0);

    // Lock: the card is told once as not answering; once it answers, the entry is locked.
    disk_->Hang();
    ASSERT_TRUE(LockFromMenu());
    ClicksAnswerWhileHanging("lock");
    ASSERT_TRUE(WaitUntil([&] { return ToldSilent() == 1; }, kPatience)) << Prompts();
    screen_.Save(window_, "disk-hang-lock-waiting");
    EXPECT_EQ(LockedEntries(), 0) << "nothing written while the card hangs";
    disk_->Normal();
    EXPECT_TRUE(WaitUntil([&] { return LockedEntries() == 1; }, kPatience));
    EXPECT_EQ(LogLines(log_).size(), 1) << "no message but the silent card's: " << Prompts();
    // The rows went as a removed disk's go when the card was told: listed again.
    ASSERT_TRUE(SearchAndSelect());

    // Play by file: it plays once the card answers.
    disk_->Hang();
    ASSERT_TRUE(ClickControl(CSearchDlg::kIdPlayByFile));
    ClicksAnswerWhileHanging("play by file");
    disk_->Normal();
    EXPECT_TRUE(WaitUntil(
        [&] { return ReadCounter(screen_.Grab(window_, VideoIn(screen_.Size(window_)))) >= 25; },
        kPatience))
        << "the row plays once the card answers";
    ASSERT_TRUE(ClickAt(window_, ControlIn(screen_.Size(window_), kStopId).center()));
    ASSERT_TRUE(ShowPage(screen_, window_, kSearchPage, kPatience));
    EXPECT_LE(ToldSilent(), 2) << Prompts();

    // Empty: its question names the card once the card answers; "no" leaves it as it was.
    ASSERT_TRUE(AppendAnswer(script_, "no"));
    const int toldBefore = LogLines(log_).size();
    disk_->Hang();
    ASSERT_TRUE(ClickControl(CSearchDlg::kIdEmpty));
    ClicksAnswerWhileHanging("empty");
    disk_->Normal();
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QStringList lines = LogLines(log_);
            return !lines.isEmpty() && lines.size() > toldBefore &&
                   !lines.back().contains(" does not answer");
        },
        kPatience))
        << Prompts();
    EXPECT_TRUE(LogLines(log_).back().contains(QString::fromStdString(card_))) << Prompts();
    EXPECT_LE(ToldSilent(), 3) << Prompts();
    EXPECT_EQ(LockedEntries(), 1) << "the card as it was";
    screen_.Save(window_, "disk-hang-lock-empty-asked");
}

TEST_F(DiskHangLockJourney, TheCloseBoxEndsThePlayerWhileALockWaitsOnAHangingCard) {
    disk_->Hang();
    ASSERT_TRUE(LockFromMenu());
    ASSERT_TRUE(WaitUntil([&] { return disk_->Held() > 0; }, kPatience));
    const qint64 closeMs = CloseAndTime(x_, *player_, window_, 5000);
    std::printf("lock waiting: window gone %lld ms after the close box\n",
                static_cast<long long>(closeMs));
    EXPECT_GE(closeMs, 0) << "the window went";
    EXPECT_LE(closeMs, kCloseLimitMs);
    EXPECT_GT(disk_->Held(), 0) << "the card still hangs after the window went";
    disk_->Normal();
    QElapsedTimer ending;
    ending.start();
    ASSERT_TRUE(player_->WaitForExit(kPatience));
    std::printf("player ended %lld ms after the card answered\n",
                static_cast<long long>(ending.elapsed()));
    EXPECT_LE(ending.elapsed(), kExitLimitMs);
    EXPECT_FALSE(player_->Crashed());
    EXPECT_EQ(player_->ExitCode(), 0);
}

}  // namespace
