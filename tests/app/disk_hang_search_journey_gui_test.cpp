// ctest: realtime
// A recorder disk served through the fault disk, in the real korvane-player process, whose
// calls hang for half a minute (a card reader whose card stopped answering) or take 100-300 ms
// each (an old card): idle after a search and during one, every tab click is answered at
// once; a disk that does not answer is told once; the close box removes the window at once and
// the player ends, with code 0, as soon as the disk gives its calls back; a hang of another
// mount of the machine changes nothing the user sees; once the disk answers again, Search
// lists every row and Play plays. The mounts are made in a mount namespace of the test's own,
// which the player inherits.
#include <QElapsedTimer>
#include <algorithm>
#include <memory>

#include "browse/search/search_dlg.h"
#include "platform/profile_ini.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/fixtures/fault_disk.h"

using namespace player_test;
namespace fs = std::filesystem;

namespace {

constexpr int kPatience = 60000;
constexpr int kSearchPage = 0;
constexpr int kPlayerPage = 1;
constexpr int kLogPage = 2;
constexpr int kRows = 12;
constexpr int kHangMs = 30000;
constexpr qint64 kTabAnswerMs = 500;
constexpr qint64 kCloseMs = 1000;
constexpr int kEndAfterAnswerMs = 5000;
constexpr int kMinClicks = 6;

// The player over the card, with a second fault disk mounted on a folder the player is not
// told of (another mount of the machine).
class DiskHangJourney : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.Ready());
        folder_.AddButtonImages();
        if (!mounts_.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
        const std::string source = base_.File("source"), otherSource = base_.File("elsewhere");
        card_ = base_.File("card");
        other_ = base_.File("other");
        for (const std::string& f : {source, otherSource, card_, other_}) fs::create_directories(f);
        fixtures::WriteRecorderDisk(source, MinuteApartRecordings(kRows, 4));
        fixtures::WriteFileOrThrow(otherSource + "/notes.txt", {'h', 'i'});
        disk_ = std::make_unique<fixtures::FaultDisk>(mounts_, source, card_);
        if (!disk_->Mounted()) GTEST_SKIP() << disk_->Why();
        otherDisk_ = std::make_unique<fixtures::FaultDisk>(mounts_, otherSource, other_);
        ASSERT_TRUE(otherDisk_->Mounted()) << otherDisk_->Why();
        ASSERT_TRUE(
            platform::WriteProfileString(folder_.File("Vevavuviz.dat"), "XML", "Language", "1"));
        log_ = folder_.File("prompts.log");
        player_ = std::make_unique<PlayerProcess>(
            folder_, InstanceName("disk-hang"), 1080,
            PromptEnvironment(folder_.File("answers.txt"), log_)
                << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(card_)
                << "SDL_AUDIODRIVER=dummy");
        const std::optional<xcb_window_t> found = player_->WaitForWindow(x_);
        ASSERT_TRUE(found.has_value());
        window_ = *found;
        ASSERT_TRUE(
            WaitUntil([&] { return screen_.LitPixels(window_, List()) > 1000; }, kPatience));
        emptyLines_ = Lines();
    }
    void TearDown() override {
        // Calls held by a hang return before the daemons go; then the player, if still there.
        if (disk_) disk_->Normal();
        if (otherDisk_) otherDisk_->Normal();
        player_.reset();
    }

    QRect Control(int id) { return PageControlIn<CSearchDlg>(screen_.Size(window_), id); }
    QRect List() { return Control(CSearchDlg::kIdList); }
    int Lines() { return TextLines(screen_.Grab(window_), List().adjusted(2, 2, -2, -2)); }
    int Rows() { return Lines() - emptyLines_; }
    bool ClickControl(int id) { return ClickAndRest(window_, Control(id).center()); }
    QString Prompts() { return LogLines(log_).join('\n'); }

    // Search from the search page; true once the rows are listed.
    bool Search(int ms = kPatience) {
        return ClickControl(CSearchDlg::kIdSearch) &&
               WaitUntil([&] { return Rows() == kRows; }, ms);
    }

    // A click on a tab: the ms from the click until the page area shows the page, -1 when it
    // did not within 10 s.
    qint64 TabAnswer(int page) {
        const QRect area = PageArea(screen_.Size(window_));
        const QImage before = screen_.Grab(window_, area);
        if (!MoveTo(window_, TabCentre(page))) return -1;
        QElapsedTimer answering;
        answering.start();
        if (!Xdotool({"click", "1"})) return -1;
        if (!WaitUntil([&] { return DifferentPixels(screen_.Grab(window_, area), before) > 0; },
                       10000))
            return -1;
        return answering.elapsed();
    }

    // Tab clicks, the log page and the search page in turn, for `ms`: each one's answer time.
    // It ends on the search page.
    std::vector<qint64> ClickTabsFor(int ms) {
        std::vector<qint64> answers;
        QElapsedTimer clicking;
        clicking.start();
        bool toLog = true;
        while (clicking.elapsed() < ms) {
            answers.push_back(TabAnswer(toLog ? kLogPage : kSearchPage));
            toLog = !toLog;
            QTest::qWait(1000);
        }
        if (!toLog) TabAnswer(kSearchPage);  // back on the search page
        return answers;
    }

    // Play by file of the first row: true once its pictures count on.
    bool PlayFirstRow() {
        const QPoint firstRow = List().topLeft() + QPoint(200, 32);
        if (!ClickAndRest(window_, firstRow) || !ClickControl(CSearchDlg::kIdPlayByFile))
            return false;
        return WaitUntil(
            [&] {
                return ReadCounter(screen_.Grab(window_, VideoIn(screen_.Size(window_)))) >= 25;
            },
            kPatience);
    }

    static std::string Figures(const std::vector<qint64>& answers) {
        std::string text;
        for (qint64 ms : answers) text += std::to_string(ms) + " ";
        return text;
    }
    static void ExpectAllAnswered(const std::vector<qint64>& answers, const char* when) {
        const qint64 slowest =
            answers.empty() ? -1 : *std::max_element(answers.begin(), answers.end());
        std::printf("%s: %zu tab clicks, answered in ms: %s(slowest %lld)\n", when, answers.size(),
                    Figures(answers).c_str(), static_cast<long long>(slowest));
        EXPECT_GE(answers.size(), std::size_t(kMinClicks)) << when;
        for (qint64 ms : answers) {
            EXPECT_GE(ms, 0) << when << ": a tab click not answered";
            EXPECT_LE(ms, kTabAnswerMs) << when << ": " << Figures(answers);
        }
    }

    PlayerFolder folder_;
    fixtures::TempFolder base_;
    fixtures::TestMounts mounts_;  // undone before the folders go
    std::string card_, other_;
    std::unique_ptr<fixtures::FaultDisk> disk_, otherDisk_;
    QString log_;
    XServer x_;
    Screen screen_;
    std::unique_ptr<PlayerProcess> player_;
    xcb_window_t window_ = 0;
    int emptyLines_ = 0;
};

TEST_F(DiskHangJourney, AHangingCardIsToldOnceAndLeavesEveryTabAnsweringIdleAndInASearch) {
    ASSERT_TRUE(Search()) << Rows() << " rows";
    screen_.Save(window_, "disk-hang-searched");

    // Idle: the drive watch meets the hang.
    disk_->Hang();
    const std::vector<qint64> idle = ClickTabsFor(kHangMs);
    const QStringList toldIdle = LogLines(log_);
    screen_.Save(window_, "disk-hang-idle");
    disk_->Normal();
    ExpectAllAnswered(idle, "hanging, idle");
    ASSERT_EQ(toldIdle.size(), 1) << Prompts().toStdString();
    EXPECT_TRUE(toldIdle[0].contains(QString::fromStdString(card_) + " does not answer"))
        << Prompts().toStdString();

    // Back: every row, and a row plays.
    ASSERT_TRUE(Search()) << Rows() << " rows after the disk answered again";
    ASSERT_TRUE(PlayFirstRow()) << "a row plays once the disk answers";
    ASSERT_TRUE(ClickAt(window_, ControlIn(screen_.Size(window_), kIdStop).center()));
    ASSERT_TRUE(ShowPage(screen_, window_, kSearchPage, kPatience));

    // A search that meets the hang: the window answers meanwhile, the search ends with its
    // rows once the disk answers.
    disk_->Hang();
    ASSERT_TRUE(ClickControl(CSearchDlg::kIdSearch));
    ASSERT_TRUE(WaitUntil([&] { return Rows() < kRows; }, kPatience)) << "the search began";
    const std::vector<qint64> searching = ClickTabsFor(kHangMs);
    screen_.Save(window_, "disk-hang-searching");
    EXPECT_LT(Rows(), kRows) << "the search waits for the disk";
    disk_->Normal();
    ExpectAllAnswered(searching, "hanging, during a search");
    EXPECT_TRUE(WaitUntil([&] { return Rows() == kRows; }, kPatience))
        << Rows() << " rows once the disk answered";
    screen_.Save(window_, "disk-hang-search-ended");
    // A round of the watch may have met the second hang before the search began: told once.
    EXPECT_LE(LogLines(log_).size(), 2) << Prompts().toStdString();
}

TEST_F(DiskHangJourney, TheCloseBoxEndsThePlayerAsSoonAsTheHangingCardAnswers) {
    ASSERT_TRUE(Search()) << Rows() << " rows";
    disk_->Hang();
    // The watch's worker and a search's are both held by the disk.
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log_).size() == 1; }, kPatience))
        << Prompts().toStdString();
    ASSERT_TRUE(ClickControl(CSearchDlg::kIdSearch));
    ASSERT_TRUE(WaitUntil([&] { return disk_->Held() > 0; }, kPatience));
    const qint64 closeMs = CloseAndTime(x_, *player_, window_, 5000);
    std::printf("window gone %lld ms after the close box\n", static_cast<long long>(closeMs));
    EXPECT_GE(closeMs, 0) << "the window went";
    EXPECT_LE(closeMs, kCloseMs);
    QTest::qWait(2000);  // the disk still hangs a while after the window went
    disk_->Normal();
    QElapsedTimer ending;
    ending.start();
    ASSERT_TRUE(player_->WaitForExit(kPatience));
    const qint64 endMs = ending.elapsed();
    std::printf("player ended %lld ms after the disk answered\n", static_cast<long long>(endMs));
    EXPECT_LE(endMs, kEndAfterAnswerMs);
    EXPECT_FALSE(player_->Crashed());
    EXPECT_EQ(player_->ExitCode(), 0);
}

TEST_F(DiskHangJourney, AnotherMountHangingChangesNothingTheUserSees) {
    otherDisk_->Hang();
    QElapsedTimer searching;
    searching.start();
    ASSERT_TRUE(Search()) << Rows() << " rows";
    std::printf("another mount hanging: the search listed its rows after %lld ms\n",
                static_cast<long long>(searching.elapsed()));
    const std::vector<qint64> idle = ClickTabsFor(3 * CSearchDlg::kDriveWatchMs);
    ExpectAllAnswered(idle, "another mount hanging, idle");
    EXPECT_EQ(Rows(), kRows);
    ASSERT_TRUE(Search()) << Rows() << " rows";
    EXPECT_TRUE(LogLines(log_).isEmpty()) << Prompts().toStdString();
    EXPECT_GT(otherDisk_->Held(), 0) << "the other mount was asked, and hangs";
}

TEST_F(DiskHangJourney, ASlowCardLeavesEveryTabAnsweringAndListsEveryRow) {
    disk_->Slow(100, 300);
    ASSERT_TRUE(ClickControl(CSearchDlg::kIdSearch));
    QElapsedTimer search;
    search.start();
    ASSERT_TRUE(WaitUntil([&] { return Rows() < kRows; }, kPatience));
    const std::vector<qint64> searching = ClickTabsFor(8000);
    ExpectAllAnswered(searching, "slow, during a search");
    ASSERT_TRUE(WaitUntil([&] { return Rows() == kRows; }, 3 * kPatience))
        << Rows() << " rows of the slow disk";
    std::printf("slow search listed its rows after %lld ms\n",
                static_cast<long long>(search.elapsed()));
    const std::vector<qint64> idle = ClickTabsFor(3 * CSearchDlg::kDriveWatchMs);
    ExpectAllAnswered(idle, "slow, idle");
    EXPECT_EQ(Rows(), kRows) << "the slow disk is not taken for one that went";
    EXPECT_TRUE(LogLines(log_).isEmpty()) << Prompts().toStdString();
}

}  // namespace
