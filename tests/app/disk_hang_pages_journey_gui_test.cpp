// ctest: realtime
// The log, event and local-folder pages of the real korvane-player loading from a disk that
// hangs or is slow (the fault disk, tests/fixtures/fault_disk.h): the recorder disk REC is
// named in KORVANE_RECORDER_ROOTS, the folder of copies COPIES is a disk of its own. While a
// page's load waits on the disk the window answers: every tab click is shown within 0.5 s, the
// close box removes the window within 1 s and the player ends within 5 s of the disk
// answering, with code 0; once the disk answers, the load ends with its rows.
#include <QElapsedTimer>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "browse/event/event_search_dlg.h"
#include "browse/localdir/local_dir_dlg.h"
#include "browse/log/log_dlg.h"
#include "platform/profile_ini.h"
#include "tests/app/click_answer_times.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/fixtures/fault_disk.h"
#include "tests/fixtures/recording_builder.h"

using namespace player_test;
namespace fs = std::filesystem;

namespace {

constexpr int kPatience = kLoadedPatienceMs;

// Where a page's control lies in the window of the layout, the page built as `make` builds it.
QRect ControlOf(const std::function<CMainPage*()>& make, int id) {
    const QRect area = PageArea(kWindowOfLayout);
    std::unique_ptr<CMainPage> page(make());
    page->setGeometry(QRect(QPoint(0, 0), area.size()));
    page->LayoutControls();
    auto* control = page->findChild<QWidget*>(QString::number(id));
    if (!control) return {};
    return QRect(control->mapTo(page.get(), QPoint(0, 0)), control->size())
        .translated(area.topLeft());
}

struct PageCase {
    const char* name;
    const char* tag;  // of its player's instance name
    int tab;
    std::function<CMainPage*()> make;
    int searchId;
    int listId;
    int browseId;   // 0: the page needs no folder chosen first
    bool onCopies;  // the page reads the folder of copies, else the recorder disk
};

const std::vector<PageCase>& Cases() {
    static const std::vector<PageCase> cases = {
        {"log search", "hanglog", kPageLog, [] { return new CLogDlg; }, CLogDlg::kIdSearch,
         CLogDlg::kIdList, 0, false},
        {"event search", "hangevent", kPageEvent,
         [] { return new CEventSearchDlg(nullptr, nullptr); }, CEventSearchDlg::kIdSearch,
         CEventSearchDlg::kIdList, 0, false},
        {"local folder search", "hangfolder", kPageLocalDir,
         [] { return new CLocalDirDlg(nullptr, nullptr); }, CLocalDirDlg::kIdSearch,
         CLocalDirDlg::kIdList, CLocalDirDlg::kIdBrowse, true},
    };
    return cases;
}

// What one case measured, for the table the test prints.
struct Figures {
    std::string what;
    int clicks = 0;
    qint64 slowestClickMs = 0;
    qint64 closeMs = -1;
    qint64 exitAfterAnswerMs = -1;
    int exitCode = -1;
    bool rows = false;
};

class PagesOnAHangingDisk : public ::testing::Test {
  protected:
    void SetUp() override {
        if (!mounts_.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
        ASSERT_TRUE(folder_.Ready());
        const std::string base = folder_.Path().toStdString();
        recSource_ = base + "/rec-source";
        copiesSource_ = base + "/copies-source";
        rec_ = base + "/REC";
        copies_ = base + "/COPIES";
        for (const std::string& dir : {recSource_, copiesSource_, rec_, copies_})
            fs::create_directories(dir);
        WriteDisks();
        recDisk_ = std::make_unique<fixtures::FaultDisk>(mounts_, recSource_, rec_);
        if (!recDisk_->Mounted()) GTEST_SKIP() << recDisk_->Why();
        copiesDisk_ = std::make_unique<fixtures::FaultDisk>(mounts_, copiesSource_, copies_);
        if (!copiesDisk_->Mounted()) GTEST_SKIP() << copiesDisk_->Why();
        // In English, so that the pages' texts are those of the layout.
        ASSERT_TRUE(
            platform::WriteProfileString(folder_.File("Vevavuviz.dat"), "XML", "Language", "1"));
    }
    void TearDown() override {
        for (const Figures& f : figures_)
            std::printf(
                "| %-34s | %2d | %4lld | %5lld | %5lld | %3d | %s |\n", f.what.c_str(), f.clicks,
                static_cast<long long>(f.slowestClickMs), static_cast<long long>(f.closeMs),
                static_cast<long long>(f.exitAfterAnswerMs), f.exitCode, f.rows ? "yes" : "no");
        copiesDisk_.reset();
        recDisk_.reset();
    }

    // A recorder disk with a recording, 12 + `more` log records and 2 + `more` events of this
    // year, and a folder of 2 + `more` copied recordings, all dated just before now. Written
    // to the sources, past the fault disks: `more` tells a later load's rows from an earlier's.
    void WriteDisks(int more = 0) {
        const std::uint32_t now = RecorderNow() - 60;
        fixtures::RecorderDiskSpec spec;
        spec.recordings = {CounterRecording(0, 1, now - 600, 2, 0, 176, 144)};
        for (int i = 0; i < 12 + more; ++i)
            spec.logRecords.push_back(
                fixtures::MakeLogRecord(0x10, now - 3000 + 60 * i, "Channel1"));
        spec.writeEvents = true;
        spec.events.names = {"door", "speed"};
        for (int i = 0; i < 2 + more; ++i)
            spec.events.records.push_back({now - 1200 + 100 * std::uint32_t(i), 1u << 2, 0});
        fixtures::WriteRecorderDisk(recSource_, spec);
        for (int channel = 1; channel <= 2 + more; ++channel) {
            fixtures::DiskRecording clip = CounterRecording(
                0, std::uint8_t(channel), now - 500 + 30 * channel, 2, 0, 176, 144);
            ASSERT_TRUE(fixtures::WriteRecording(
                copiesSource_ + "/J1_ch" + std::to_string(channel) + ".qbv", clip.spec));
        }
    }

    fixtures::FaultDisk& DiskOf(const PageCase& c) { return c.onCopies ? *copiesDisk_ : *recDisk_; }

    PlayerFolder folder_;  // goes after the mounts in it
    fixtures::TestMounts mounts_;
    std::string recSource_, copiesSource_, rec_, copies_;
    std::unique_ptr<fixtures::FaultDisk> recDisk_, copiesDisk_;
    std::vector<Figures> figures_;
};

// The player of one case, its page shown with nothing loaded yet, the folder chosen where the
// page needs one, and the looks of the tab row with the page's tab and the search tab chosen.
class PageSession {
  public:
    PageSession(const PlayerFolder& folder, const PageCase& c, const std::string& rec,
                const std::string& copies)
        : case_(c),
          script_(folder.File("answers.txt")),
          log_(folder.File("prompts.log")),
          player_(folder, InstanceName(c.tag), 1080,
                  PromptEnvironment(script_, log_)
                      << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(rec)),
          copies_(copies) {
        QFile::remove(log_);
        search_ = ControlOf(c.make, c.searchId);
        list_ = ControlOf(c.make, c.listId);
        if (c.browseId) browse_ = ControlOf(c.make, c.browseId);
    }

    bool Start() {
        const std::optional<xcb_window_t> found = player_.WaitForWindow(x_);
        if (!found) return false;
        window_ = *found;
        if (!WaitForTabRow(screen_, window_, kPatience)) return false;
        tabRow_ = QRect(0, 0, screen_.Size(window_).width(), 30);
        // The looks of the tab row with each of the two tabs chosen, the pointer on the tab.
        // The search page shows first.
        for (int tab : {case_.tab, int(kPageSearch), case_.tab}) {
            if (!ShowPage(screen_, window_, tab, kPatience)) return false;
            QImage row;
            if (!WaitForStill(screen_, window_, tabRow_, kPatience, &row)) return false;
            tabLook_[tab] = row;
            RestPointer(window_);
        }
        if (case_.browseId) {
            const int prompts = static_cast<int>(LogLines(log_).size());
            if (!AppendAnswer(script_, "path " + QString::fromStdString(copies_)) ||
                !ClickAndRest(window_, browse_.center()) ||
                !WaitUntil([&] { return LogLines(log_).size() > prompts; }, kPatience))
                return false;
        }
        return WaitForStill(screen_, window_, list_, kPatience, &emptyList_);
    }

    bool ClickSearch() { return ClickAndRest(window_, search_.center()); }

    // One click on a tab: the ms until the tab row shows that tab chosen and the page area has
    // changed; -1 when that did not come within 40 s (a window frozen for the whole hang).
    qint64 TabClick(int tab) {
        const QRect area = PageArea(screen_.Size(window_));
        const QImage before = screen_.Grab(window_, area);
        return ClickShownAfter(
            window_, TabCentre(tab),
            [&] {
                return DifferentPixels(screen_.Grab(window_, tabRow_), tabLook_[tab]) == 0 &&
                       DifferentPixels(screen_.Grab(window_, area), before) > 0;
            },
            kShownWithinMs);
    }

    // Tab clicks, the search tab and the page's in turn, one about every `everyMs`, until
    // `forMs` have passed and at least kLeastClicks were made, ending on the page's tab.
    void ClickTabs(int forMs, int everyMs, Figures* f) {
        const ClickTimes times =
            ClickInTurn([&](int n) { return TabClick(n % 2 == 0 ? int(kPageSearch) : case_.tab); },
                        forMs, everyMs, kLeastClicks, kClickLimitMs);
        f->clicks = times.clicks;
        f->slowestClickMs = times.slowestMs;
    }

    // The page's list shows rows other than before (the empty list by default).
    bool RowsShown(int ms, const QImage* before = nullptr) {
        const QImage& earlier = before ? *before : emptyList_;
        return WaitUntil(
            [&] { return DifferentPixels(screen_.Grab(window_, list_), earlier) > 200; }, ms);
    }
    QImage List() { return screen_.Grab(window_, list_); }

    qint64 CloseMs() { return CloseAndTime(x_, player_, window_, 10000); }
    PlayerProcess& Player() { return player_; }
    int Prompts() const { return static_cast<int>(LogLines(log_).size()); }
    QStringList PromptLines() const { return LogLines(log_); }

  private:
    const PageCase& case_;
    QString script_, log_;
    XServer x_;
    Screen screen_;
    PlayerProcess player_;
    std::string copies_;
    xcb_window_t window_ = 0;
    QRect search_, list_, browse_, tabRow_;
    std::map<int, QImage> tabLook_;
    QImage emptyList_;
};

bool HangHolds(fixtures::FaultDisk& disk) {
    return WaitUntil([&] { return disk.Held() > 0; }, 10000);
}

}  // namespace

// For each page: a load on a slow disk, then one on a disk that hangs for 30 s, clicking the
// tabs all along; then a load that hangs and the close box.
TEST_F(PagesOnAHangingDisk, EveryClickAnswersAndTheLoadEndsWithItsRows) {
    for (const PageCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        fixtures::FaultDisk& disk = DiskOf(c);
        disk.Normal();
        WriteDisks();
        PageSession session(folder_, c, rec_, copies_);
        ASSERT_TRUE(session.Start());

        // Every call 100-300 ms: the load goes on beside the clicks and ends with its rows.
        Figures slow{std::string(c.name) + ", slow disk"};
        disk.Slow(100, 300);
        ASSERT_TRUE(session.ClickSearch());
        session.ClickTabs(0, 300, &slow);
        slow.rows = session.RowsShown(kPatience);
        EXPECT_TRUE(slow.rows);
        figures_.push_back(slow);

        // A hang of 30 s during the load, which finds more rows than the last.
        Figures hang{std::string(c.name) + ", disk hangs 30 s"};
        disk.Normal();
        ASSERT_TRUE(WaitUntil([&] { return disk.Held() == 0; }, kPatience));
        const QImage slowRows = session.List();
        WriteDisks(3);
        disk.Hang();
        QElapsedTimer hanging;
        hanging.start();
        ASSERT_TRUE(session.ClickSearch());
        if (!HangHolds(disk)) {
            ADD_FAILURE() << "the load did not reach the disk";
            disk.Normal();
            continue;
        }
        session.ClickTabs(kHangMs - int(hanging.elapsed()), 2000, &hang);
        disk.Normal();
        hang.rows = session.RowsShown(kPatience, &slowRows);
        EXPECT_TRUE(hang.rows) << "the load did not end with its rows once the disk answered";
        figures_.push_back(hang);

        // The close box during a load that hangs; the player ends once the disk answers.
        Figures close{std::string(c.name) + ", close while it hangs"};
        WriteDisks();
        disk.Hang();
        ASSERT_TRUE(session.ClickSearch());
        if (!HangHolds(disk)) {
            ADD_FAILURE() << "the load did not reach the disk";
            disk.Normal();
            continue;
        }
        close.closeMs = session.CloseMs();
        EXPECT_GE(close.closeMs, 0) << "the window stayed";
        EXPECT_LE(close.closeMs, kCloseLimitMs);
        QElapsedTimer answered;
        answered.start();
        disk.Normal();
        const bool ended = session.Player().WaitForExit(30000);
        close.exitAfterAnswerMs = ended ? answered.elapsed() : -1;
        EXPECT_TRUE(ended);
        EXPECT_LE(close.exitAfterAnswerMs, kExitLimitMs);
        EXPECT_FALSE(session.Player().Crashed());
        close.exitCode = session.Player().ExitCode();
        EXPECT_EQ(close.exitCode, 0);
        figures_.push_back(close);
        // The loads told nothing: no prompt beyond the folder dialog.
        EXPECT_EQ(session.Prompts(), c.browseId ? 1 : 0)
            << session.PromptLines().join('\n').toStdString();
    }
}
