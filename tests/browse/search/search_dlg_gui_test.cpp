#include <gtest/gtest.h>
#include <unistd.h>

#include <QApplication>
#include <QDateTimeEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>

#include "browse/search/search_dlg.h"
#include "browse/search/time_play_driver.h"
#include "platform/user_prompts.h"
#include "platform/window_messages.h"
#include "playback/panel/cut_link.h"
#include "playback/panel/search_link.h"
#include "shell/count_text.h"
#include "shell/idle_main_host.h"
#include "shell/lang_text.h"
#include "shell/map/map_dlg.h"
#include "shell/private_messages.h"
#include "shell/settings.h"
#include "tests/browse/backup/backup_fixture.h"
#include "tests/browse/result_list.h"
#include "tests/fixtures/fault_disk.h"

namespace {

using backuptest::Recording;
using fixtures::IndexImage;
using fixtures::ReadFileBytes;
using fixtures::TempFolder;
namespace fs = std::filesystem;

constexpr std::uint32_t kStart = 1462091400;  // 2016-05-01 08:30:00

QString Text(const char* key) {
    return GetLangText(QString::fromLatin1(key));
}

std::vector<RecordingEntry>* g_played = nullptr;

// One round of the drive watch, taken by the page once its worker has ended.
void WatchRound(CSearchDlg& page) {
    page.DriveWatchTick();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !page.DriveWatchRoundPending(); }, 20000));
}

// The main dialog as the page sees it: the real drive list over the real volumes and the
// named folders; the player panel's play by file keeps the entries it is given.
class TestHost : public IdleMainHost {
  public:
    TestHost() {
        g_played = &played;
        SetPanelPlayFile([](const RecordingEntry& entry) { g_played->push_back(entry); });
    }
    ~TestHost() override {
        SetPanelPlayFile(nullptr);
        g_played = nullptr;
    }
    void ShowPage(int page) override { shownPage = page; }
    void DetectRecorderDrives() override {
        ++detections;
        drives_.Rebuild();
    }
    // A search's or a watch round's probe, handed over: a rebuild as well.
    void SetRecorderDrives(std::vector<RecorderDrive> d) override {
        ++detections;
        drives_.Replace(std::move(d));
    }
    std::vector<RecorderDrive> RecorderDrives() const override { return drives_.Snapshot(); }
    CMapDlg* MapWindow() override { return map; }
    QString GetDriveListText() const override { return DriveListText(ListLogicalDrives()); }
    std::vector<LogicalDrive> GetLogicalDrives() const override { return ListLogicalDrives(); }

    std::vector<RecordingEntry> played;
    int shownPage = -1;
    int detections = 0;
    CMapDlg* map = nullptr;

  private:
    RecorderDriveList drives_;
};

class SearchDlgTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_language = 1;
        g_maxChannels = 8;
        g_backupFormat = 0;
        g_searchStartTime = 0;
        rec_ = base_.File("REC");
        rec2_ = base_.File("REC2");
        out_ = base_.File("out");
        for (const std::string& folder : {rec_, rec2_, out_}) fs::create_directories(folder);
        g_backupPath = QString::fromStdString(out_);
        NameRoots({rec_, rec2_});
        platform::SetPromptResponder([this](const platform::PromptRequest& r) {
            platform::PromptReply reply;
            if (r.kind == platform::PromptKind::SaveFile) {
                reply.path = QString::fromStdString(savePath_);
                return reply;
            }
            messages_.push_back(r.text);
            // Each back-up question defaults to not writing.
            if (r.buttons == platform::PromptButtons::YesNo) {
                EXPECT_EQ(platform::DefaultAnswerOf(r), platform::kAnswerNo)
                    << r.text.toStdString();
            }
            reply.answer = r.buttons == platform::PromptButtons::YesNo ? platform::kAnswerYes
                                                                       : platform::kAnswerOk;
            if (r.text == Text("MessageCencelBackUp")) cancelAsked_ = true;
            return reply;
        });
    }
    void TearDown() override {
        platform::SetPromptResponder(nullptr);
        unsetenv("KORVANE_RECORDER_ROOTS");
        g_recordingList.clear();
    }
    // REC: ten seconds of channel 1 of bus B1.
    void WriteTenSecondsOnChannelOne() {
        fixtures::RecorderDiskSpec a;
        a.recordings = {Recording(0, 1, kStart, "B1", 250)};
        fixtures::WriteRecorderDisk(rec_, Manual(a));
    }
    // REC's ten seconds served through a fault disk at "card", the only named root; null with
    // `why` set when the test cannot mount it.
    std::unique_ptr<fixtures::FaultDisk> TenSecondsCard(fixtures::TestMounts& mounts,
                                                        std::string* why) {
        if (!mounts.Ready()) {
            *why = "no mount namespace of the test's own (needs root)";
            return nullptr;
        }
        const std::string card = base_.File("card");
        fs::create_directories(card);
        WriteTenSecondsOnChannelOne();
        auto disk = std::make_unique<fixtures::FaultDisk>(mounts, rec_, card);
        if (!disk->Mounted()) {
            *why = disk->Why();
            return nullptr;
        }
        NameRoots({card});
        return disk;
    }
    // The disk answers again after 30 s: should the work under test neither wait beside the
    // window nor be left, the test still ends.
    static void GiveBackLater(QTimer& timer, fixtures::FaultDisk& disk) {
        timer.setSingleShot(true);
        QObject::connect(&timer, &QTimer::timeout, [&disk] { disk.Normal(); });
        timer.start(30000);
    }
    // The page's play-by-time driver with panes that start and stop at once.
    static TimePlayDriver& StandInPanes(CSearchDlg& page) {
        TimePlayDriver& driver = *page.TimePlay();
        driver.starter = [](int, const PaneStart&) { return true; };
        driver.stopper = [](int) { return true; };
        return driver;
    }
    static void NameRoots(const std::vector<std::string>& roots) {
        std::string text;
        for (const std::string& r : roots) text += (text.empty() ? "" : ":") + r;
        setenv("KORVANE_RECORDER_ROOTS", text.c_str(), 1);
    }
    // REC: channels 1 and 2 of bus B1; REC2: channel 3 of bus B2.
    void WriteTwoDisks() {
        fixtures::RecorderDiskSpec a;
        a.recordings = {Recording(0, 1, kStart, "B1", 25), Recording(1, 2, kStart + 60, "B1", 25)};
        fixtures::WriteRecorderDisk(rec_, Manual(a));
        fixtures::RecorderDiskSpec b;
        b.recordings = {Recording(0, 3, kStart + 30, "B2", 25)};
        fixtures::WriteRecorderDisk(rec2_, Manual(b));
    }
    // REC as the only disk, holding the index `image` (and whatever recording files are there).
    void WriteIndexOnly(const IndexImage& image) {
        fs::create_directories(rec_ + "/QUOBDVR");
        fixtures::WriteIndexCopies(rec_, image);
        NameRoots({rec_});
    }
    // Manual recordings, the event type the page starts with.
    static fixtures::RecorderDiskSpec Manual(fixtures::RecorderDiskSpec spec) {
        for (auto& r : spec.recordings) r.flags = 0x08;
        return spec;
    }
    void SetRange(CSearchDlg& page, DWORD from, DWORD to) {
        auto* start = page.findChild<QDateTimeEdit*>("1006");
        auto* end = page.findChild<QDateTimeEdit*>("1007");
        start->setDateTime(QDateTime::fromSecsSinceEpoch(from, Qt::UTC));
        end->setDateTime(QDateTime::fromSecsSinceEpoch(to, Qt::UTC));
    }
    QTreeView* List(CSearchDlg& page) { return page.findChild<QTreeView*>("1002"); }
    void Select(CSearchDlg& page, std::vector<int> rows) { resultlist::Select(List(page), rows); }
    bool Said(const char* key) const {
        return std::count(messages_.begin(), messages_.end(), Text(key)) > 0;
    }
    std::vector<std::string> Outputs() const { return backuptest::FolderNames(out_); }

    TempFolder base_;
    std::string rec_, rec2_, out_;
    TestHost host_;
    std::vector<QString> messages_;
    std::string savePath_;
    bool cancelAsked_ = false;
};

TEST_F(SearchDlgTest, SearchListsBothDisksNewestFirstAndPlaysTheSelectedEntry) {
    WriteTwoDisks();
    CSearchDlg page;
    SetRange(page, kStart, kStart + 3600);
    page.OnSearch();
    ASSERT_EQ(page.Rows().size(), 3u);
    EXPECT_EQ(page.Rows()[0].channel, 2u);
    EXPECT_EQ(page.Rows()[1].channel, 3u);
    EXPECT_EQ(page.Rows()[2].channel, 1u);
    EXPECT_EQ(resultlist::Cell(List(page), 1, 1), "B2");
    EXPECT_EQ(resultlist::Cell(List(page), 0, 3), "2016-05-01 08:31:00");
    EXPECT_EQ(page.ChannelRecordings().at(3).size(), 1u);
    EXPECT_TRUE(page.LockSupported());
    EXPECT_TRUE(page.DriveWatchRunning());

    page.OnPlayByFile();  // nothing selected
    EXPECT_TRUE(Said("MessageSelectFile"));
    Select(page, {1});
    page.OnPlayByFile();
    ASSERT_EQ(host_.played.size(), 1u);
    EXPECT_EQ(host_.played[0].path, rec2_ + "/zeb00000.qbv");
    EXPECT_EQ(host_.played[0].channel, 2);
    EXPECT_EQ(host_.played[0].busNumber, L"B2");
    EXPECT_EQ(host_.shownPage, kPagePlayer);

    // A range that cuts into two recordings and holds none.
    SetRange(page, kStart + 1, kStart + 30);  // straddles channel 1 and channel 3
    page.OnSearch();
    EXPECT_TRUE(page.Rows().empty());
    EXPECT_TRUE(Said("messagenofile"));
    EXPECT_EQ(resultlist::RowCount(List(page)), 0);
}

TEST_F(SearchDlgTest, MoreMatchesThanTheListHoldsAreToldAndTheListHolds4000) {
    IndexImage image(16);
    for (std::uint32_t n = 0; n < 16; ++n) {
        std::vector<fixtures::EntrySpec> entries;
        for (std::uint32_t j = 0; j < 256; ++j) {
            const std::uint32_t serial = n * 256 + j;
            const std::uint32_t start = serial < 4001 ? kStart + serial * 10 : kStart + 100000;
            entries.push_back(fixtures::MakeEntry(0x08, 1, start, start + 5, j * 4096, 4096));
        }
        image.SetEntries(n, entries);
        image.AddUsedFile(n, 1);
    }
    WriteIndexOnly(image);
    CSearchDlg page;
    SetRange(page, kStart, kStart + 50000);
    page.OnSearch();
    EXPECT_EQ(std::count(messages_.begin(), messages_.end(), Text("RecordMax") + " 4000!"), 1);
    ASSERT_EQ(page.Rows().size(), 4000u);
    EXPECT_EQ(resultlist::RowCount(List(page)), 4000);
    EXPECT_EQ(page.Rows().front().start, kStart + 3999 * 10);  // the 4000 oldest
    EXPECT_EQ(page.Rows().back().start, kStart);
}

TEST_F(SearchDlgTest, RemovingOneDiskKeepsTheOtherDisksRowsAndLocksOnItsOwnIndex) {
    WriteTwoDisks();
    CSearchDlg page;
    SetRange(page, kStart, kStart + 3600);
    page.OnSearch();
    ASSERT_EQ(page.Rows().size(), 3u);
    const auto recIndex = ReadFileBytes(rec_ + "/index00.bin");
    const auto rec2Index = ReadFileBytes(rec2_ + "/index00.bin");
    const auto rec2CopyB = ReadFileBytes(rec2_ + "/index01.bin");

    NameRoots({rec2_});  // REC goes; its name is the start of REC2's
    WatchRound(page);
    EXPECT_EQ(page.Rows().size(), 3u);
    ASSERT_EQ(host_.RecorderDrives().size(), 1u);
    EXPECT_EQ(host_.RecorderDrives()[0].rootUtf8, rec2_);

    Select(page, {1});  // REC2's recording
    page.OnLock();
    EXPECT_EQ(page.Rows()[1].lockState, 1u);
    EXPECT_EQ(resultlist::Cell(List(page), 1, 7), Text("MenuLock"));
    const auto after = ReadFileBytes(rec2_ + "/index00.bin");
    ASSERT_EQ(after.size(), rec2Index.size());
    std::vector<std::size_t> changed;
    for (std::size_t i = 0; i < after.size(); ++i)
        if (after[i] != rec2Index[i]) changed.push_back(i);
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(after[changed[0]], rec2Index[changed[0]] | 0x80);  // the entry's flag byte
    EXPECT_EQ(ReadFileBytes(rec2_ + "/index01.bin"), rec2CopyB);
    EXPECT_EQ(ReadFileBytes(rec_ + "/index00.bin"), recIndex);

    NameRoots({});
    WatchRound(page);
    EXPECT_TRUE(page.Rows().empty());
    EXPECT_EQ(resultlist::RowCount(List(page)), 0);
}

// The lock column tells what the index holds after lock, unlock and lock, also when the index
// was changed behind the list's back (another program, or the same recording locked from
// another row): a command never flips the entry away from what the row then says.
TEST_F(SearchDlgTest, TheLockColumnAndTheIndexAgreeAfterEveryLockAndUnlock) {
    WriteTenSecondsOnChannelOne();
    CSearchDlg page;
    SetRange(page, kStart, kStart + 3600);
    page.OnSearch();
    ASSERT_EQ(page.Rows().size(), 1u);
    const std::string index = rec_ + "/index00.bin";
    const auto unlocked = ReadFileBytes(index);
    Select(page, {0});
    page.OnLock();
    const auto locked = ReadFileBytes(index);
    ASSERT_EQ(locked.size(), unlocked.size());
    std::size_t flag = 0;
    while (flag < locked.size() && locked[flag] == unlocked[flag]) ++flag;
    ASSERT_LT(flag, locked.size()) << "the lock wrote the index";
    ASSERT_EQ(locked[flag], unlocked[flag] | 0x80);

    enum class Behind { kNothing, kUnlocked, kLocked };
    struct Step {
        const char* name;
        Behind behind;  // what the index is made to hold before the command
        bool lock;      // the command
    };
    const Step steps[] = {
        {"unlock", Behind::kNothing, false},
        {"lock again", Behind::kNothing, true},
        {"unlock of a row the index no longer locks", Behind::kUnlocked, false},
        {"lock", Behind::kNothing, true},
        {"unlock", Behind::kNothing, false},
        {"lock of a row the index already locks", Behind::kLocked, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        if (step.behind != Behind::kNothing) {
            ASSERT_TRUE(fixtures::WriteFileBytes(
                index, step.behind == Behind::kLocked ? locked : unlocked));
        }
        Select(page, {0});
        step.lock ? page.OnLock() : page.OnUnlock();
        EXPECT_EQ(ReadFileBytes(index), step.lock ? locked : unlocked);
        EXPECT_EQ(page.Rows()[0].lockState, step.lock ? 1u : 0u);
        EXPECT_EQ(resultlist::Cell(List(page), 0, 7), Text(step.lock ? "MenuLock" : "MenuUnLock"));
    }
    EXPECT_TRUE(messages_.empty());
}

// A lock, an unlock or a play by file on a disk that hangs waits on a worker: the page shows
// that it works and stays usable; the command ends with its result once the disk answers, or
// is left (a folder scan) and what it brings then is dropped.
TEST_F(SearchDlgTest, RowCommandsHeldByAHangingDiskEndOnceItAnswersOrAreLeft) {
    fixtures::TestMounts mounts;  // undone before the folders go
    std::string why;
    const std::unique_ptr<fixtures::FaultDisk> card = TenSecondsCard(mounts, &why);
    if (!card) GTEST_SKIP() << why;
    fixtures::FaultDisk& disk = *card;
    const std::string index = rec_ + "/index00.bin";  // as the card shows it
    const auto unlocked = ReadFileBytes(index);

    enum class Command { kLock, kUnlock, kPlay };
    struct Case {
        const char* name;
        Command command;
        bool leave;  // a folder scan while the disk hangs
    };
    const Case cases[] = {
        {"lock, the disk answers", Command::kLock, false},
        {"unlock, the disk answers", Command::kUnlock, false},
        {"play, the disk answers", Command::kPlay, false},
        {"lock, left", Command::kLock, true},
        {"play, left", Command::kPlay, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CSearchDlg page;
        SetRange(page, kStart, kStart + 3600);
        page.OnSearch();
        ASSERT_EQ(page.Rows().size(), 1u);
        Select(page, {0});
        const auto before = ReadFileBytes(index);
        const std::size_t playedBefore = host_.played.size();
        messages_.clear();

        disk.Hang();
        QTimer giveBack;
        GiveBackLater(giveBack, disk);
        bool seen = false;
        QTimer user;  // the user's look at the page while the command waits
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (!page.SearchRunning() || disk.Held() == 0) return;
            user.stop();
            seen = true;
            for (const char* id : {"1018", "1019", "1104"})
                EXPECT_FALSE(page.findChild<QWidget*>(id)->isEnabled()) << id;
            EXPECT_EQ(page.cursor().shape(), Qt::BusyCursor);
            EXPECT_EQ(page.Rows().size(), 1u);
            if (c.leave) {
                page.FileLocalDirScan({});
            } else {
                disk.Normal();
            }
        });
        user.start(20);
        if (c.command == Command::kPlay) page.OnPlayByFile();
        if (c.command == Command::kLock) page.OnLock();
        if (c.command == Command::kUnlock) page.OnUnlock();
        giveBack.stop();
        ASSERT_TRUE(seen);
        EXPECT_FALSE(page.SearchRunning());
        EXPECT_TRUE(page.findChild<QWidget*>("1019")->isEnabled());
        EXPECT_EQ(page.cursor().shape(), Qt::ArrowCursor);
        disk.Normal();
        EXPECT_TRUE(messages_.empty()) << messages_.front().toStdString();
        if (c.leave) {
            EXPECT_EQ(page.Rows()[0].lockState, 0u) << "a left lock changes no row";
            EXPECT_EQ(host_.played.size(), playedBefore) << "a left play starts nothing";
            continue;
        }
        if (c.command == Command::kPlay) {
            EXPECT_EQ(host_.played.size(), playedBefore + 1);
            EXPECT_EQ(ReadFileBytes(index), before);
            continue;
        }
        const bool lock = c.command == Command::kLock;
        EXPECT_NE(ReadFileBytes(index), before) << "the index written";
        if (!lock) {
            EXPECT_EQ(ReadFileBytes(index), unlocked);
        }
        EXPECT_EQ(page.Rows()[0].lockState, lock ? 1u : 0u);
    }
}

// A cut of a range marked during play by time, asked from the player while the card hangs:
// its preparation (the index's recordings of the range, the plan's look at each file) waits on
// a worker while the page and the asking window show that it works; it goes on to write the
// cut once the card answers, or writes nothing when a folder scan left it meanwhile.
TEST_F(SearchDlgTest, ACutPreparedOnAHangingDiskWritesOnceItAnswersOrIsLeft) {
    fixtures::TestMounts mounts;  // undone before the folders go
    std::string why;
    const std::unique_ptr<fixtures::FaultDisk> card = TenSecondsCard(mounts, &why);
    if (!card) GTEST_SKIP() << why;
    fixtures::FaultDisk& disk = *card;
    CMapDlg map;
    host_.map = &map;

    for (bool leave : {false, true}) {
        SCOPED_TRACE(leave ? "left" : "the disk answers");
        for (const std::string& name : Outputs()) fs::remove(out_ + "/" + name);
        CSearchDlg page;
        TimePlayDriver& driver = StandInPanes(page);
        SetRange(page, kStart + 2, kStart + 8);
        page.OnPlayByTime();
        ASSERT_TRUE(driver.Running());
        driver.Stop();  // the marks stay cuttable after play
        messages_.clear();
        CutRequest request;
        request.fromMs = std::uint64_t{kStart + 3} * 1000;
        request.toMs = std::uint64_t{kStart + 6} * 1000;
        request.folder = out_;
        request.byTime = true;
        QWidget player;

        disk.Hang();
        QTimer giveBack;
        GiveBackLater(giveBack, disk);
        bool seen = false;
        QTimer user;  // the user's look while the cut is prepared
        QObject::connect(&user, &QTimer::timeout, [&] {
            if (!page.SearchRunning() || disk.Held() == 0) return;
            user.stop();
            seen = true;
            for (const char* id : {"1018", "1019", "1104"})
                EXPECT_FALSE(page.findChild<QWidget*>(id)->isEnabled()) << id;
            EXPECT_EQ(page.cursor().shape(), Qt::BusyCursor);
            EXPECT_EQ(player.cursor().shape(), Qt::BusyCursor);
            page.RunCut(request, &player);  // a second cut waits for the first
            EXPECT_EQ(messages_, std::vector<QString>{Text("MessageBackupFile")});
            messages_.clear();
            if (leave) {
                page.FileLocalDirScan({});
            } else {
                disk.Normal();
            }
        });
        user.start(20);
        page.RunCut(request, &player);
        giveBack.stop();
        ASSERT_TRUE(seen);
        EXPECT_FALSE(page.SearchRunning());
        EXPECT_TRUE(page.findChild<QWidget*>("1019")->isEnabled());
        EXPECT_EQ(page.cursor().shape(), Qt::ArrowCursor);
        EXPECT_EQ(player.cursor().shape(), Qt::ArrowCursor);
        disk.Normal();
        if (leave) {
            EXPECT_TRUE(messages_.empty()) << messages_.front().toStdString();
            EXPECT_TRUE(Outputs().empty()) << "a left cut writes nothing";
        } else {
            EXPECT_EQ(Outputs(), std::vector<std::string>{"B1_CH1_20160501083003_0.qbv"});
        }
    }
    host_.map = nullptr;
}

// A disk whose damaged index copy A cannot be repaired (a link in its place) is searched
// through copy B; a lock there is refused, the user told why, and nothing is written.
TEST_F(SearchDlgTest, ALockOnADiskWhoseIndexRepairFailsTellsTheReason) {
    fixtures::RecorderDiskSpec a;
    a.recordings = {Recording(0, 1, kStart, "B1", 25)};
    fixtures::WriteRecorderDisk(rec_, Manual(a));
    NameRoots({rec_});
    const std::string copyA = rec_ + "/index00.bin";
    fs::remove(copyA);
    fs::create_symlink("/dev/full", copyA);
    const auto copyB = ReadFileBytes(rec_ + "/index01.bin");
    CSearchDlg page;
    SetRange(page, kStart, kStart + 3600);
    page.OnSearch();
    ASSERT_EQ(page.Rows().size(), 1u);
    ASSERT_EQ(messages_.size(), 1u) << "the search tells the failed repair";
    const QString repairFailed = messages_[0];
    EXPECT_TRUE(repairFailed.contains(QString::fromStdString(copyA))) << repairFailed.toStdString();
    messages_.clear();
    Select(page, {0});
    page.OnLock();
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0], repairFailed);
    EXPECT_EQ(page.Rows()[0].lockState, 0u);
    EXPECT_EQ(ReadFileBytes(rec_ + "/index01.bin"), copyB);
    EXPECT_TRUE(fs::is_symlink(copyA));
}

// A disk whose path holds a tab and a line feed is still the same drive at every watch round:
// the drives are compared as records, so it is not probed again.
TEST_F(SearchDlgTest, ADiskPathWithATabOrLineFeedIsNotProbedAgainByTheWatch) {
    const std::string odd = base_.File("REC\tcard\none");
    fs::create_directories(odd);
    fixtures::RecorderDiskSpec a;
    a.recordings = {Recording(0, 1, kStart, "B1", 25)};
    fixtures::WriteRecorderDisk(odd, Manual(a));
    NameRoots({odd});
    CSearchDlg page;
    SetRange(page, kStart, kStart + 3600);
    page.OnSearch();
    ASSERT_EQ(page.Rows().size(), 1u);
    const int before = host_.detections;
    for (int round = 0; round < 3; ++round) WatchRound(page);
    EXPECT_EQ(host_.detections, before);
    EXPECT_EQ(page.Rows().size(), 1u);
}

TEST_F(SearchDlgTest, ALinkedIndexCopyIsSearchedButNeverWritten) {
    WriteTwoDisks();
    const std::string elsewhere = base_.File("elsewhere.bin");
    fs::rename(rec2_ + "/index00.bin", elsewhere);
    fs::create_symlink(elsewhere, rec2_ + "/index00.bin");
    const auto before = ReadFileBytes(elsewhere);
    CSearchDlg page;
    SetRange(page, kStart, kStart + 3600);
    page.OnSearch();
    ASSERT_EQ(page.Rows().size(), 3u);
    Select(page, {1});
    page.OnLock();
    EXPECT_TRUE(Said("MessageLockFailed"));
    EXPECT_EQ(page.Rows()[1].lockState, 0u);
    EXPECT_EQ(ReadFileBytes(elsewhere), before);
}

TEST_F(SearchDlgTest, BackupWritesEveryFormatAndCountsAFailure) {
    WriteTwoDisks();
    CSearchDlg page;
    SetRange(page, kStart, kStart + 3600);
    page.OnSearch();
    ASSERT_EQ(page.Rows().size(), 3u);
    Select(page, {0, 1, 2});
    page.OnBackup();
    EXPECT_TRUE(Said("MessageFileComplete"));
    EXPECT_EQ(Outputs(),
              (std::vector<std::string>{"B1_CH0120160501083000.qbv", "B1_CH0220160501083100.qbv",
                                        "B2_CH0320160501083030.qbv"}));
    g_backupFormat = 1;
    messages_.clear();
    fs::remove(rec_ + "/zeb00001.qbv");  // deleted after the search
    page.OnBackup();
    EXPECT_FALSE(Said("MessageFileComplete"));
    // Counted, and the first that failed named with its output, why, and the system's text.
    EXPECT_EQ(std::count(messages_.begin(), messages_.end(),
                         CountText(QStringLiteral("MessageBackupFailedCount"), 1) + "\n" +
                             QString::fromStdString(out_ + "/B1_CH0220160501083100.avi") + ": " +
                             Text("MessageBackupWhySource") + ": " + std::strerror(ENOENT)),
              1)
        << (messages_.empty() ? std::string() : messages_.back().toStdString());
    EXPECT_EQ(Outputs().size(), 5u);  // two AVI files more, no partial or temporary one
    EXPECT_TRUE(fs::exists(out_ + "/B2_CH0320160501083030.avi"));

    // One row: the save dialog's choice, whatever the case of its suffix.
    savePath_ = out_ + "/chosen.AVI";
    Select(page, {1});
    page.OnBackup();
    EXPECT_TRUE(fs::exists(savePath_));
}

// Play by time from the pickers over a range that holds no whole recording plays what overlaps
// it, with no message, and tells the map window; a range after every recording plays nothing
// and says why.
TEST_F(SearchDlgTest, PlayByTimeOverARangeInsideOneRecordingPlaysIt) {
    WriteTenSecondsOnChannelOne();
    CMapDlg map;
    host_.map = &map;
    CSearchDlg page;
    TimePlayDriver& driver = StandInPanes(page);
    struct Case {
        DWORD from, to;
        bool plays;
        const char* said;
    };
    const Case cases[] = {
        {kStart + 2, kStart + 6, true, nullptr},
        {kStart + 100, kStart + 200, false, "messagenofile"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from - kStart);
        messages_.clear();
        map.AddHistoryPoint(22.6, 114.0);
        ASSERT_EQ(map.KeptPoints(), 1u);
        SetRange(page, c.from, c.to);
        page.OnPlayByTime();
        EXPECT_EQ(driver.Running(), c.plays);
        if (c.plays) {
            ASSERT_NE(driver.PaneRecording(0), nullptr);
            EXPECT_GE(driver.ClockSeconds(), c.from);
            EXPECT_LE(driver.ClockSeconds(), c.from + 1);
            EXPECT_EQ(driver.RangeEnd(), c.to);
            EXPECT_EQ(map.KeptPoints(), 0u) << "the map starts afresh";
            EXPECT_TRUE(messages_.empty()) << messages_.front().toStdString();
        } else {
            EXPECT_EQ(messages_, std::vector<QString>{Text(c.said)});
        }
        driver.Stop();
        map.ClearHistoryLines();
    }
    host_.map = nullptr;
}

// An event's play is a start by time like the pickers': the map begins a new track.
TEST_F(SearchDlgTest, PlayingAnEventStartsTheMapAfresh) {
    WriteTenSecondsOnChannelOne();
    CMapDlg map;
    host_.map = &map;
    CSearchDlg page;
    TimePlayDriver& driver = StandInPanes(page);
    map.AddHistoryPoint(22.6, 114.0);
    ASSERT_EQ(map.KeptPoints(), 1u);
    page.PlayEvent(0, {kStart + 2}, {kStart + 6}, rec_);
    EXPECT_TRUE(driver.Running());
    EXPECT_EQ(map.KeptPoints(), 0u);
    driver.Stop();
    host_.map = nullptr;
}

// Card A listed beside disk REC2, then pulled and card B (another bus, the same file numbers
// and offsets) put under A's folder: every job on A's rows refuses them, naming the disk,
// and writes nothing; REC2's row still works; the watch then drops A's rows only.
TEST_F(SearchDlgTest, ACardSwappedUnderItsFolderIsRefusedByEveryJobAndItsRowsGo) {
    WriteTwoDisks();  // REC: card A, channels 1 and 2 of B1; REC2: channel 3 of B2
    const std::string spare = base_.File("spare");
    fs::create_directories(spare);
    fixtures::RecorderDiskSpec b;
    b.recordings = {Recording(0, 1, kStart + 7200, "B9", 25),
                    Recording(1, 2, kStart + 7260, "B9", 25)};
    fixtures::WriteRecorderDisk(spare, Manual(b));
    CSearchDlg page;
    SetRange(page, kStart, kStart + 3600);
    page.OnSearch();
    ASSERT_EQ(page.Rows().size(), 3u);  // A channel 2, REC2 channel 3, A channel 1

    fs::rename(rec_, base_.File("REC-out"));
    fs::rename(spare, rec_);
    const auto cardB = ReadFileBytes(rec_ + "/index00.bin");
    const QString changed = Text("MessageDiskChanged").arg(QString::fromStdString(rec_));

    Select(page, {0, 1, 2});
    page.OnBackup();
    EXPECT_FALSE(Said("MessageFileComplete"));
    EXPECT_EQ(std::count(messages_.begin(), messages_.end(),
                         CountText(QStringLiteral("MessageBackupFailedCount"), 2) + "\n" +
                             QString::fromStdString(out_ + "/B1_CH0220160501083100.qbv") + ": " +
                             Text("MessageBackupWhyOtherDisk").arg(QString::fromStdString(rec_))),
              1)
        << (messages_.empty() ? std::string() : messages_.back().toStdString());
    EXPECT_EQ(Outputs(), std::vector<std::string>{"B2_CH0320160501083030.qbv"});

    savePath_ = out_ + "/chosen.qbv";  // one row: the export
    Select(page, {2});
    page.OnBackup();
    EXPECT_FALSE(fs::exists(savePath_));

    messages_.clear();
    page.OnLock();
    EXPECT_EQ(messages_, std::vector<QString>{changed});
    EXPECT_EQ(page.Rows()[2].lockState, 0u);
    EXPECT_EQ(ReadFileBytes(rec_ + "/index00.bin"), cardB);

    messages_.clear();
    page.OnPlayByFile();
    EXPECT_EQ(messages_, std::vector<QString>{changed});
    EXPECT_TRUE(host_.played.empty());
    Select(page, {1});
    page.OnPlayByFile();  // the other disk's row plays
    ASSERT_EQ(host_.played.size(), 1u);
    EXPECT_EQ(host_.played[0].path, rec2_ + "/zeb00000.qbv");

    WatchRound(page);
    ASSERT_EQ(page.Rows().size(), 1u);
    EXPECT_EQ(page.Rows()[0].channel, 3u);
    EXPECT_EQ(page.ChannelRecordings().at(1).size(), 0u);
    EXPECT_EQ(page.ChannelRecordings().at(3).size(), 1u);
    EXPECT_EQ(host_.RecorderDrives().size(), 2u);  // card B is a recorder disk
}

// A day of 4,608 one-second recordings ten seconds apart from midnight, backed up by time over
// the whole day: the list holds the 4,000 oldest, so the back-up writes those, and its end
// message names the 608 it left out and the start of the first of them, in every language.
TEST_F(SearchDlgTest, BackupByTimePastTheListsLimitSaysWhatItLeftOut) {
    constexpr std::uint32_t kDay = 1462060800;  // 2016-05-01 00:00:00
    constexpr std::uint32_t kRecordings = 4608, kPerFile = 256;
    // One small real recording, copied with each copy's start time in its header.
    fixtures::RecordingSpec small = Recording(0, 1, kDay, "B1", 1, false).spec;
    small.width = small.height = 16;
    const std::string scratch = base_.File("one.qbv");
    ASSERT_TRUE(fixtures::WriteRecording(scratch, small));
    const std::vector<std::uint8_t> one = ReadFileBytes(scratch);
    constexpr std::size_t kStartTimeAt = 52;
    ASSERT_GT(one.size(), kStartTimeAt + 4);
    IndexImage image(kRecordings / kPerFile);
    for (std::uint32_t n = 0; n < kRecordings / kPerFile; ++n) {
        std::vector<std::uint8_t> file;
        std::vector<fixtures::EntrySpec> entries;
        for (std::uint32_t j = 0; j < kPerFile; ++j) {
            const std::uint32_t start = kDay + (n * kPerFile + j) * 10;
            std::vector<std::uint8_t> copy = one;
            for (int b = 0; b < 4; ++b) copy[kStartTimeAt + b] = std::uint8_t(start >> (8 * b));
            fixtures::EntrySpec e = fixtures::MakeEntry(
                0x08, 1, start, start + 1, std::uint32_t(file.size()), std::uint32_t(copy.size()));
            e.busNumber = "B1";
            entries.push_back(e);
            file.insert(file.end(), copy.begin(), copy.end());
        }
        fixtures::WriteFileOrThrow(rec_ + "/" + fixtures::ZebFileName(n), file);
        image.SetEntries(n, entries);
        image.AddUsedFile(n, 1);
    }
    WriteIndexOnly(image);
    // 20,000 small files written, synced and removed: kept in memory where the test has a mount
    // namespace, or the disk's file creation (and a busy neighbour's) sets the test's pace.
    fixtures::TestMounts mounts;
    if (mounts.Ready()) mounts.Mount("-t tmpfs -o size=2g tmpfs", out_);
    CSearchDlg page;
    SetRange(page, kDay, kDay + 86399);
    for (int language = 0; language < 5; ++language) {
        SCOPED_TRACE(language);
        g_language = language;
        for (const fs::directory_entry& e : fs::directory_iterator(out_)) fs::remove_all(e.path());
        messages_.clear();
        page.OnBackupByTime();
        const QString leftOut = CountText(QStringLiteral("MessageBackupLeftOut"), 608)
                                    .arg("2016-05-01 11:06:40")
                                    .arg(4000);
        EXPECT_TRUE(leftOut.contains("608") && leftOut.contains("2016-05-01 11:06:40") &&
                    leftOut.contains("4000"))
            << leftOut.toStdString();
        ASSERT_FALSE(messages_.empty());
        EXPECT_EQ(messages_.back(), Text("MessageFileComplete") + "\n" + leftOut)
            << messages_.back().toStdString();
        const std::vector<std::string> outputs = Outputs();
        ASSERT_EQ(outputs.size(), 4000u);
        EXPECT_EQ(outputs.front(), "B1_CH0120160501000000.qbv");
        EXPECT_EQ(outputs.back(), "B1_CH0120160501110630.qbv");  // the last one listed
    }
}

}  // namespace

// A search held by a disk that hangs: the page shows that it searches; a folder scan meanwhile
// leaves it, and what it brings once the disk answers is dropped: the next search is not ended
// by it and lists the disk.
TEST_F(SearchDlgTest, ASearchHeldByAHangingDiskIsLeftForAScanAndItsLateWordDropped) {
    fixtures::TestMounts mounts;  // undone before the folders go
    std::string why;
    const std::unique_ptr<fixtures::FaultDisk> card = TenSecondsCard(mounts, &why);
    if (!card) GTEST_SKIP() << why;
    fixtures::FaultDisk& disk = *card;
    CSearchDlg page;
    SetRange(page, kStart, kStart + 3600);
    page.OnSearch();
    ASSERT_EQ(page.Rows().size(), 1u);

    disk.Hang();
    QTimer giveBack;
    GiveBackLater(giveBack, disk);
    auto* search = page.findChild<QWidget*>("1018");
    bool left = false;
    QTimer user;  // what the user does while the search waits
    QObject::connect(&user, &QTimer::timeout, [&] {
        if (!page.SearchRunning() || disk.Held() == 0) return;
        user.stop();
        EXPECT_FALSE(search->isEnabled());
        EXPECT_EQ(page.cursor().shape(), Qt::BusyCursor);
        EXPECT_TRUE(page.Rows().empty());
        page.FileLocalDirScan({});  // a folder scan that found no recording
        left = true;
    });
    user.start(20);
    page.OnSearch();
    giveBack.stop();
    ASSERT_TRUE(left);
    EXPECT_EQ(g_searchRefused, 1);
    EXPECT_FALSE(page.SearchRunning());
    EXPECT_TRUE(search->isEnabled());
    EXPECT_EQ(page.cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(page.Rows().empty());

    disk.Normal();
    messages_.clear();
    page.OnSearch();
    EXPECT_EQ(g_searchRefused, 0);
    EXPECT_EQ(page.Rows().size(), 1u);
    EXPECT_TRUE(messages_.empty()) << messages_.front().toStdString();
}
