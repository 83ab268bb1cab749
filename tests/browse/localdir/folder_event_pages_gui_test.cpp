/*
 * Drives the local-folder page and the event page by calling their handlers directly, with both
 * pages joined to the search page through one link object. Searches and most plays finish after
 * the handler has returned, so a test waits with LoadEnds before it looks at rows, messages or
 * plays. No video is played: the link's play callbacks are replaced by ones that store their
 * arguments. The pages share their lists, so a search on one page can empty another, and several
 * tests rely on that order of calls.
 */
#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <filesystem>

#include "browse/event/event_list_model.h"
#include "browse/event/event_search_dlg.h"
#include "browse/localdir/local_dir_dlg.h"
#include "browse/search/search_browse_link.h"
#include "browse/search/search_dlg.h"
#include "platform/program_dir.h"
#include "platform/user_prompts.h"
#include "shell/lang_text.h"
#include "shell/settings.h"
#include "tests/browse/localdir/local_dir_fixture.h"
#include "tests/browse/localdir/pages_fixture.h"
#include "tests/fixtures/fault_disk.h"
#include "tests/fixtures/recorder_disk_builder.h"

namespace {

namespace fs = std::filesystem;
using localdirtest::kTen;
using localdirtest::WriteClip;

// Expected texts go through the same lookup as the pages' own, so a comparison holds in whichever
// language g_language selects.
QString Text(const char* key) {
    return GetLangText(QString::fromLatin1(key));
}

// The QUOBDVR folder and two one-byte index files are enough for the pages to take a folder as a
// recorder disk; no recordings are needed, because plays are caught before they reach any.
void MakeRecorderRoot(const std::string& root) {
    fs::create_directories(root + "/QUOBDVR");
    fixtures::WriteFileOrThrow(root + "/INDEX00.bin", {0});
    fixtures::WriteFileOrThrow(root + "/INDEX01.bin", {0});
}

// Bits 0 and 1 belong to no type, hence the 2 in the shift: type 1 begins with 1u << 4.
DWORD Begin(int k) {
    return 1u << (2 * k + 2);
}
DWORD End(int k) {
    return 1u << (2 * k + 3);
}

// The two pages over the search page, their plays caught, on a recorder disk.
class PagesTest : public pagestest::PagesFixture {
  protected:
    void SetUp() override {
        PagesFixture::SetUp();
        // These globals outlive a test, and playing events changes them, so they are set anew for
        // each one.
        g_eventPreTime = 30;
        g_eventPostTime = 30;
        rec_ = base_.File("REC");
        MakeRecorderRoot(rec_);
        // Set before MakePages, because the event page already looks for its disk and reads the
        // type names while it is being built.
        setenv("KORVANE_RECORDER_ROOTS", rec_.c_str(), 1);
        MakePages();
        link_->m_playFromTime = [this](DWORD from, DWORD to) { fromTime_.push_back({from, to}); };
        link_->m_playDirByTime = [this](DWORD from, DWORD to) { dirTime_.push_back({from, to}); };
        link_->m_playEvent = [this](int index, int pre, int post, const std::string& root) {
            events_.push_back({index, pre, post, root});
        };
    }
    // Four clips and one file of plain filler. The clips start at kTen, + 1200, - 3600 and + 300
    // seconds, so neither the order of writing nor that of the names is the order of time.
    // record.qbv has no car number in its name and yields the empty one; x.qbv must yield no row.
    // A failed ASSERT here leaves this function but not the test that called it.
    void WriteFolder(const std::string& folder) {
        fs::create_directories(folder);
        ASSERT_TRUE(WriteClip(folder + "/A123_ch1.qbv", 0, kTen, 600));
        ASSERT_TRUE(WriteClip(folder + "/B7_ch2.qbv", 1, kTen + 1200, 60));
        ASSERT_TRUE(WriteClip(folder + "/record.qbv", 2, kTen - 3600, 30));
        ASSERT_TRUE(WriteClip(folder + "/C1_ch4.qbv", 3, kTen + 300, 30));
        fixtures::WriteFileOrThrow(folder + "/x.qbv", std::vector<std::uint8_t>(2048, 7));
    }
    // Reads the cells from the top row down, so one comparison checks both which rows are listed
    // and how they are sorted.
    std::vector<QString> Column(int column) {
        std::vector<QString> out;
        QTreeView* list = Control<QTreeView>(local_.get(), 1093);
        for (int i = 0; i < list->model()->rowCount(); ++i) out.push_back(Cell(list, i, column));
        return out;
    }
    void Shot(QWidget* page, const char* name) {
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page));
        page->grab().save(QString::fromStdString(base_.File(name)));
        // The picture above goes to the test's own folder; this variable names a place for a
        // second copy to look at afterwards.
        if (const char* keep = getenv("KORVANE_SHOT_DIR"))
            page->grab().save(QString::fromUtf8(keep) + "/" + name);
    }

    // The arguments of one event play. An index of -1 stands for the Play button, which plays the
    // listed events and not a chosen row.
    struct Played {
        int index, pre, post;
        std::string root;
    };
    std::string rec_;
    std::vector<std::pair<DWORD, DWORD>> fromTime_, dirTime_;
    std::vector<Played> events_;
};

TEST_F(PagesTest, FolderListsFiltersSortsAndPlaysTheClickedRow) {
    const std::string folder = base_.File("clips");
    WriteFolder(folder);
    // The fixture gives this path as the answer to the folder question, so it has to be set before
    // OnBrowse. Browsing fills the car numbers but lists no rows until a search.
    folderReply_ = folder;
    local_->OnBrowse();
    EXPECT_TRUE(pagetest::LoadEnds(*local_));
    QComboBox* bus = Control<QComboBox>(local_.get(), 1088);
    ASSERT_EQ(bus->count(), 5);  // all, A123, B7, C1 and the empty one
    EXPECT_EQ(bus->itemText(0), Text("BtALL"));
    EXPECT_TRUE(local_->Rows().empty());

    SetRange(local_.get(), kTen - 7200, kTen + 7200);
    local_->OnSearch();
    EXPECT_TRUE(pagetest::LoadEnds(*local_));
    // Newest start first: B7 at + 1200, C1 at + 300, A123 at kTen, and the clip without a number
    // an hour before. The index column counts the rows as shown.
    EXPECT_EQ(Column(1), (std::vector<QString>{"B7", "C1", "A123", ""}));
    EXPECT_EQ(Column(0), (std::vector<QString>{"1", "2", "3", "4"}));
    EXPECT_EQ(Column(6)[2], "00:10:00");
    EXPECT_EQ(search_->ChannelRecordings().at(1).size(), 1u);
    EXPECT_EQ(g_recordingList.size(), 4u);
    EXPECT_TRUE(local_->DirWatchRunning());
    EXPECT_TRUE(fs::exists(platform::TempFilePathUtf8("korvaneplay.txt")));

    bus->setCurrentText("A123");
    local_->OnSearch();
    EXPECT_TRUE(pagetest::LoadEnds(*local_));
    EXPECT_EQ(Column(1), (std::vector<QString>{"A123"}));
    bus->setCurrentIndex(0);
    SetRange(local_.get(), kTen + 600, kTen + 1200);  // the ends touch
    local_->OnSearch();
    EXPECT_TRUE(pagetest::LoadEnds(*local_));
    EXPECT_EQ(Column(1), (std::vector<QString>{"B7", "A123"}));
    // A123 ends at kTen + 600 and B7 starts at kTen + 1200. The range before this one touched both
    // and listed them; one second less on either side falls into the gap and lists nothing.
    SetRange(local_.get(), kTen + 601, kTen + 1199);
    local_->OnSearch();
    EXPECT_TRUE(pagetest::LoadEnds(*local_));
    EXPECT_TRUE(Column(1).empty());
    // A start later than the end is answered with a message.
    SetRange(local_.get(), kTen + 10, kTen);
    local_->OnSearch();
    EXPECT_TRUE(pagetest::LoadEnds(*local_));
    EXPECT_TRUE(Said("MessageEndTime"));

    // Sorted by car number, a double click plays the clicked row's recording.
    SetRange(local_.get(), kTen - 7200, kTen + 7200);
    local_->OnSearch();
    EXPECT_TRUE(pagetest::LoadEnds(*local_));
    local_->SortByColumn(1, true);
    EXPECT_EQ(Column(1), (std::vector<QString>{"", "A123", "B7", "C1"}));
    QTreeView* list = Control<QTreeView>(local_.get(), 1093);
    // Row 2 is B7 after sorting but was A123 before it, so a play looked up in the unsorted list
    // would start at kTen and fail below.
    SelectRow(list, 2);
    local_->OnDblclkList();
    EXPECT_TRUE(pagetest::LoadEnds(*local_));
    ASSERT_EQ(fromTime_.size(), 1u);
    EXPECT_EQ(fromTime_[0].first, kTen + 1200);
    // Play runs on to the end of the searched range, not to the end of the clip at kTen + 1260.
    EXPECT_EQ(fromTime_[0].second, kTen + 7200);

    // Plays the whole range from its start, whatever row is selected, and leaves the search page's
    // rows empty.
    local_->OnPlayDir();
    ASSERT_EQ(dirTime_.size(), 1u);
    EXPECT_EQ(dirTime_[0].first, kTen - 7200);
    EXPECT_TRUE(search_->Rows().empty());
    Shot(local_.get(), "local_dir_page.png");

    // The search page's own search empties this list; the folder's removal too.
    local_->OnSearch();
    EXPECT_TRUE(pagetest::LoadEnds(*local_));
    ASSERT_FALSE(local_->Rows().empty());
    search_->OnSearch();
    EXPECT_TRUE(local_->Rows().empty());
    local_->OnSearch();
    EXPECT_TRUE(pagetest::LoadEnds(*local_));
    ASSERT_FALSE(local_->Rows().empty());
    fs::remove_all(folder);
    // No handler is called here: the folder watch has to notice the removal by itself, and the
    // macro keeps the event loop running while it waits.
    QTRY_VERIFY_WITH_TIMEOUT(local_->Rows().empty(), 4500);
    EXPECT_EQ(list->model()->rowCount(), 0);
    for (const auto& [channel, entries] : link_->LocalDirLists()) EXPECT_TRUE(entries.empty());
}

// A folder on a card or share that hangs: the double-clicked row's file is looked at on a
// worker, the page showing that it works, and the row plays once the disk answers.
TEST_F(PagesTest, ADoubleClickOnAHangingFolderPlaysOnceItAnswers) {
    fixtures::TestMounts mounts;  // undone before the folders go
    if (!mounts.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    // The clips are written to source before the fault disk shows them under share, so the page
    // reads them through a mount that can be made to hang.
    const std::string source = base_.File("source"), share = base_.File("share");
    WriteFolder(source);
    fs::create_directories(share);
    fixtures::FaultDisk disk(mounts, source, share);
    if (!disk.Mounted()) GTEST_SKIP() << disk.Why();
    folderReply_ = share;
    local_->OnBrowse();
    ASSERT_TRUE(pagetest::LoadEnds(*local_));
    SetRange(local_.get(), kTen - 7200, kTen + 7200);
    local_->OnSearch();
    ASSERT_TRUE(pagetest::LoadEnds(*local_));
    ASSERT_FALSE(local_->Rows().empty());
    // Selected while the disk still answers, so the double click is the first thing to meet the
    // hang.
    SelectRow(Control<QTreeView>(local_.get(), 1093), 0);

    disk.Hang();
    local_->OnDblclkList();  // returns while the disk hangs
    EXPECT_TRUE(local_->Loading());
    EXPECT_EQ(local_->cursor().shape(), Qt::BusyCursor);
    // Waits until a request is really held at the disk. Without this, the empty fromTime_ below
    // could just mean that the worker had not started yet.
    EXPECT_TRUE(QTest::qWaitFor([&] { return disk.Held() > 0; }, 20000));
    EXPECT_TRUE(fromTime_.empty());
    // The disk must answer again before LoadEnds, since the load cannot finish while its request
    // is held.
    disk.Normal();
    EXPECT_TRUE(pagetest::LoadEnds(*local_));
    EXPECT_EQ(fromTime_.size(), 1u);
    EXPECT_EQ(local_->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(messages_.empty()) << messages_.front().toStdString();
}

// The folder holds good clips but lies below a recorder root, and that alone must refuse it. The
// path is typed in and not browsed to, so the search itself has to make the check.
TEST_F(PagesTest, FolderOnARecorderDiskIsRefused) {
    const std::string folder = rec_ + "/copies";
    WriteFolder(folder);
    Control<QLineEdit>(local_.get(), 1086)->setText(QString::fromStdString(folder));
    local_->OnSearch();
    EXPECT_TRUE(pagetest::LoadEnds(*local_));
    EXPECT_TRUE(Said("MessageNoSupportUsb"));
    EXPECT_TRUE(local_->Rows().empty());
}

TEST_F(PagesTest, EventsListPlayAndRangeOfSeconds) {
    fixtures::EventFileSpec spec;
    spec.names = {"door", "speed", "", "door"};
    // Types 0 and 3 begin together, but only type 0 has an end, so the type 3 row closes after 60
    // seconds. The "speed" event starts inside the range and ends at + 4000, beyond it, and keeps
    // that end: 10:00:00 plus 4000 seconds is 11:06:40. The begin at + 7200 lies past the range
    // and is not listed.
    spec.records = {{kTen, Begin(0) | Begin(3), 0},
                    {kTen + 100, End(0), 0},
                    {kTen + 50, Begin(1), 0},
                    {kTen + 4000, End(1), 0},
                    {kTen + 7200, Begin(0), 0}};
    fixtures::WriteEventFiles(rec_, spec);
    // The page made in SetUp was built before the event files existed, so a new one is needed to
    // read the names. The old page is destroyed first, so that two event pages are never tied to
    // the link at once.
    event_.reset();
    event_ = std::make_unique<CEventSearchDlg>(nullptr, link_.get());
    EXPECT_TRUE(pagetest::LoadEnds(*event_));
    event_->resize(754, 560);
    QComboBox* types = Control<QComboBox>(event_.get(), 1102);
    // The unnamed third type gets no entry, so positions in the combo are not type numbers: the
    // second "door" is entry 3, which happens to match type 3.
    ASSERT_EQ(types->count(), 4);  // All, door, speed, door
    EXPECT_EQ(types->itemText(2), "speed");

    SetRange(event_.get(), kTen, kTen + 3600);
    event_->OnSearch();
    EXPECT_TRUE(pagetest::LoadEnds(*event_));
    const CEventListModel* model = event_->Model();
    ASSERT_EQ(model->rowCount(), 3);
    auto cell = [&](int row, int column) {
        return model->data(model->index(row, column), Qt::DisplayRole).toString();
    };
    EXPECT_EQ(cell(0, 1), "2016-05-01 10:00:50");
    EXPECT_EQ(cell(0, 2), "2016-05-01 11:06:40");
    EXPECT_EQ(cell(1, 3), "door");
    EXPECT_EQ(cell(2, 2), "2016-05-01 10:01:00");  // type 3 never ended
    EXPECT_EQ(g_eventStartRecords.size(), 3u);

    types->setCurrentIndex(3);  // the second "door" lists both types of that name
    event_->OnSearch();
    EXPECT_TRUE(pagetest::LoadEnds(*event_));
    EXPECT_EQ(model->rowCount(), 2);

    QLineEdit* before = Control<QLineEdit>(event_.get(), 1116);
    // Play refuses this value with a message and passes nothing on, while the double click further
    // down hands the same number through.
    before->setText("65536");
    event_->OnPlay();
    EXPECT_TRUE(pagetest::LoadEnds(*event_));
    EXPECT_TRUE(Said("Msg_TimeRange"));
    EXPECT_TRUE(events_.empty());
    before->setText("5");
    Control<QLineEdit>(event_.get(), 1117)->setText("7");
    event_->OnPlay();
    EXPECT_TRUE(pagetest::LoadEnds(*event_));
    ASSERT_EQ(events_.size(), 1u);
    EXPECT_EQ(events_[0].index, -1);
    EXPECT_EQ(events_[0].pre, 5);
    EXPECT_EQ(events_[0].post, 7);
    EXPECT_EQ(events_[0].root, rec_);
    // A successful Play also stores the seconds in the global setting.
    EXPECT_EQ(g_eventPreTime.load(), 5);

    // Sorted oldest first, a double click plays the clicked row's event; its seconds unchecked.
    event_->SortByColumn(1, true);
    before->setText("65536");
    SelectRow(Control<QTreeView>(event_.get(), 1115), 1);
    event_->OnDblclkList();
    EXPECT_TRUE(pagetest::LoadEnds(*event_));
    ASSERT_EQ(events_.size(), 2u);
    // Both listed "door" events begin at kTen, so a time could not tell them apart; the index kept
    // with the event does, and it must be that of the row as sorted.
    EXPECT_EQ(events_[1].index, model->EventAt(1)->index);
    EXPECT_EQ(events_[1].pre, 65536);
    Shot(event_.get(), "event_page.png");

    // The local-folder page's search empties this list.
    local_->OnSearch();
    EXPECT_TRUE(pagetest::LoadEnds(*local_));
    EXPECT_EQ(model->rowCount(), 0);
}

TEST_F(PagesTest, DamagedEventFilesGiveTheMessageOrRowsOfTheFile) {
    SetRange(event_.get(), kTen, kTen + 3600);
    event_->OnSearch();  // no event file yet
    EXPECT_TRUE(pagetest::LoadEnds(*event_));
    EXPECT_TRUE(Said("MessageSearchFile"));
    // With no event file to take names from, the type combo shows this word.
    EXPECT_EQ(Control<QComboBox>(event_.get(), 1102)->currentText(), "null");

    fixtures::EventFileSpec good;
    for (int k = 0; k < 16; ++k) good.names.push_back(std::string(32, char('a' + k)));
    good.records = {{kTen, Begin(0), 0}, {kTen + 10, End(0), 0}};
    std::vector<fixtures::EventFileSpec> specs(4, good);
    // A wrong checksum, a count far beyond the file, a last record cut in half (5 of its 10
    // bytes), and a count of 3 for two records. These must give the message and an empty list,
    // never part of the rows.
    specs[0].damageChecksum = true;
    specs[1].countGiven = true, specs[1].count = 0xFFFFFFFFu;
    specs[2].cutTail = 5;
    specs[3].countGiven = true, specs[3].count = 3;
    for (const auto& spec : specs) {
        // Emptied in each round, or the message of the round before would satisfy the check.
        messages_.clear();
        fixtures::WriteEventFiles(rec_, spec);
        event_->OnSearch();
        EXPECT_TRUE(pagetest::LoadEnds(*event_));
        EXPECT_TRUE(Said("MessageSearchFile"));
        EXPECT_EQ(event_->Model()->rowCount(), 0);
    }
    // A good file afterwards shows that the page recovers from the failed reads. Its name fills
    // all 32 characters and must come back whole, without running into the next one.
    messages_.clear();
    fixtures::WriteEventFiles(rec_, good);
    event_->OnSearch();
    EXPECT_TRUE(pagetest::LoadEnds(*event_));
    EXPECT_TRUE(messages_.empty());
    ASSERT_EQ(event_->Model()->rowCount(), 1);
    EXPECT_EQ(event_->Model()->data(event_->Model()->index(0, 3), Qt::DisplayRole).toString(),
              QString(32, 'a'));
}

TEST_F(PagesTest, TextsFollowTheLanguage) {
    for (int language = 0; language < 5; ++language) {
        SCOPED_TRACE(language);
        g_language = language;
        // Both pages stay open while the language changes, so their texts have to be set again in
        // place and not just when a page is built.
        local_->RelabelTexts();
        event_->RelabelTexts();
        const std::pair<int, const char*> localTexts[] = {
            {1082, "T_CarNumber"}, {1089, "BtStartTime"}, {1091, "BtEndTime"},
            {1087, "BtFilePath"},  {1094, "T_Search"},    {1095, "T_PlayDir"}};
        for (const auto& [id, key] : localTexts) {
            QWidget* w = Control<QWidget>(local_.get(), id);
            // An id may belong to a label or to a button, and the two have no common text(). An id
            // added to the table must be one of them, because the second cast is used without a
            // check.
            const QString text = qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text()
                                                          : qobject_cast<QPushButton*>(w)->text();
            EXPECT_EQ(text, Text(key)) << key;
        }
        EXPECT_EQ(Control<QComboBox>(local_.get(), 1088)->itemText(0), Text("BtALL"));
        const char* localHeaders[] = {"T_Index",   "T_CarNumber", "T_Chn",          "BtStartTime",
                                      "BtEndTime", "T_KB",        "T_PrecisionTime"};
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(Control<QTreeView>(local_.get(), 1093)
                          ->model()
                          ->headerData(i, Qt::Horizontal, Qt::DisplayRole)
                          .toString(),
                      Text(localHeaders[i]));
        // Ids repeat between the pages with different meanings: 1095 is T_PlayDir on the folder
        // page and T_Play here, so a control must be looked up within its own page.
        const std::pair<int, const char*> eventTexts[] = {
            {1094, "T_Search"},    {1095, "T_Play"},     {1089, "BtStartTime"},
            {1091, "BtEndTime"},   {1017, "T_Incident"}, {1118, "T_TimeBefore"},
            {1119, "T_TimeBehind"}};
        for (const auto& [id, key] : eventTexts) {
            QWidget* w = Control<QWidget>(event_.get(), id);
            const QString text = qobject_cast<QLabel*>(w) ? qobject_cast<QLabel*>(w)->text()
                                                          : qobject_cast<QPushButton*>(w)->text();
            EXPECT_EQ(text, Text(key)) << key;
        }
        const char* eventHeaders[] = {"T_Index", "BtStartTime", "BtEndTime", "T_Incident"};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(event_->Model()->headerData(i, Qt::Horizontal, Qt::DisplayRole).toString(),
                      Text(eventHeaders[i]));
    }
}

// The listed events were read from card A; card B now sits in A's folder: neither Play nor a
// double click plays B's recordings at A's event times, and the message names the disk.
TEST_F(PagesTest, EventsOfACardSwappedUnderItsFolderAreNotPlayed) {
    fixtures::EventFileSpec spec;
    spec.names = {"door"};
    spec.records = {{kTen, Begin(0), 0}, {kTen + 100, End(0), 0}};
    fixtures::WriteEventFiles(rec_, spec);
    const std::string spare = base_.File("spare");
    MakeRecorderRoot(spare);
    // Both cards get event files from the same spec, so after the swap the path and the events
    // look the same and only the disk itself differs.
    fixtures::WriteEventFiles(spare, spec);
    SetRange(event_.get(), kTen, kTen + 3600);
    event_->OnSearch();
    EXPECT_TRUE(pagetest::LoadEnds(*event_));
    ASSERT_EQ(event_->Model()->rowCount(), 1);
    // Playing once before the swap shows that the later refusals come from the swap and not from
    // the setup.
    event_->OnPlay();
    EXPECT_TRUE(pagetest::LoadEnds(*event_));
    ASSERT_EQ(events_.size(), 1u);  // the same card: plays

    // The first card has to leave the path before the second can take it, since a rename onto a
    // folder with content fails. No search follows, so the list still holds the events read from
    // the first card.
    fs::rename(rec_, base_.File("REC-out"));
    fs::rename(spare, rec_);
    messages_.clear();
    event_->OnPlay();
    EXPECT_TRUE(pagetest::LoadEnds(*event_));
    SelectRow(Control<QTreeView>(event_.get(), 1115), 0);
    event_->OnDblclkList();
    EXPECT_TRUE(pagetest::LoadEnds(*event_));
    EXPECT_EQ(events_.size(), 1u);
    const QString changed = Text("MessageDiskChanged").arg(QString::fromStdString(rec_));
    // Two messages, one for Play and one for the double click, while the number of plays stays at
    // one.
    EXPECT_EQ(messages_, (std::vector<QString>{changed, changed}));
}

}  // namespace
