// The picture, recording-list and log pages and the search page's Empty, built as the main
// dialog builds them, driven through their controls, with real picture stores (JPEGs encoded
// in code) and real recorder disks in folders named in KORVANE_RECORDER_ROOTS; and every page
// relabelled after a switch to each language.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateTimeEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <cstdlib>
#include <filesystem>

#include "browse/filelist/file_list_dlg.h"
#include "browse/log/log_dlg.h"
#include "browse/picture/pic_search_dlg.h"
#include "browse/search/search_dlg.h"
#include "platform/profile_ini.h"
#include "platform/user_prompts.h"
#include "platform/window_messages.h"
#include "shell/export_busy.h"
#include "shell/idle_main_host.h"
#include "shell/lang_text.h"
#include "shell/private_messages.h"
#include "shell/settings.h"
#include "tests/browse/page_load_wait.h"
#include "tests/browse/backup/backup_fixture.h"
#include "tests/fixtures/picture_store_builder.h"

namespace {

namespace fs = std::filesystem;
using fixtures::ReadFileBytes;
using fixtures::TempFolder;

// Picture times, recording starts and search ranges are all written as offsets from this second,
// so a row's expected text follows by adding: kStart + 60 shows as 08:31:00.
constexpr std::uint32_t kStart = 1462091400;  // 2016-05-01 08:30:00

// With KORVANE_SHOT_DIR set, a picture of the page as it is drawn now, for a look by eye.
void Shot(QWidget& page, const char* name) {
    // Without the variable the page isn't shown here and nothing is written. The assertion below
    // sits in a helper, so a failure leaves Shot and marks the test failed, but the test itself
    // runs on.
    const char* dir = std::getenv("KORVANE_SHOT_DIR");
    if (!dir) return;
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    page.grab().save(QString::fromLocal8Bit(dir) + "/" + name + ".png");
}

// Expected wording is looked up by key instead of being written out, so the checks survive a
// rewording of the language file.
QString Text(const char* key) {
    return GetLangText(QString::fromLatin1(key));
}

// Stands in for the main window the pages talk to. It collects the play requests sent to its
// window and hands out the drive list. The handler captures this, so the destructor has to
// unregister it before the object goes.
class TestHost : public IdleMainHost {
  public:
    TestHost() {
        platform::SetMessageHandler(&window_, [this](UINT message, WPARAM w, LPARAM) -> LRESULT {
            // The message carries a pointer to the entry in its first parameter. The entry is
            // copied into played, so the test can read it after the sender's own object has
            // changed or gone.
            if (message == WM_PLAY_RECORDING)
                played.push_back(*reinterpret_cast<RecordingEntry*>(w));
            return 0;
        });
    }
    ~TestHost() override { platform::RemoveMessageHandler(&window_); }
    // The fixture constructs its host before SetUp names the two root folders, so the drives have
    // to be looked up again on request and can't be fixed at construction.
    void DetectRecorderDrives() override { drives_.Rebuild(); }
    std::vector<RecorderDrive> RecorderDrives() const override { return drives_.Snapshot(); }
    std::vector<RecordingEntry> played;

  private:
    RecorderDriveList drives_;
};

class BrowsePages : public ::testing::Test {
  protected:
    // The settings are globals that outlive a test, so each test sets them again. This has to
    // happen before a page is built, which is why the tests construct their pages in their own
    // bodies and not as fixture members.
    void SetUp() override {
        g_language = 1;
        g_maxChannels = 8;
        g_searchStartTime = 0;
        rec_ = base_.File("REC");
        rec2_ = base_.File("REC2");
        out_ = base_.File("out");
        for (const std::string& f : {rec_, rec2_, out_}) fs::create_directories(f);
        g_picturePath = QString::fromStdString(out_);
        setenv("KORVANE_RECORDER_ROOTS", (rec_ + ":" + rec2_).c_str(), 1);
        // Answers every prompt in place of a user. The text is recorded first, then the reply is
        // chosen: answer_ for a Yes/No question, OK for anything else.
        platform::SetPromptResponder([this](const platform::PromptRequest& r) {
            platform::PromptReply reply;
            messages_.push_back(r.text);
            // The Empty question defaults to No, by Return and by Escape.
            if (r.buttons == platform::PromptButtons::YesNo) {
                EXPECT_EQ(platform::DefaultAnswerOf(r), platform::kAnswerNo);
                EXPECT_EQ(platform::EscapeAnswerOf(r), platform::kAnswerNo);
            }
            reply.answer =
                r.buttons == platform::PromptButtons::YesNo ? answer_ : platform::kAnswerOk;
            // Runs after the question is recorded and before the reply is returned, so whatever
            // the hook does happens while the question is still open. The answer is already chosen
            // by then, so changing answer_ in the hook affects only later questions.
            if (onQuestion_ && r.buttons == platform::PromptButtons::YesNo) onQuestion_();
            return reply;
        });
    }
    // The responder captures the fixture and must be removed before the fixture is destroyed.
    // Resetting g_exportThread here also covers a test that stops at a failed assertion while the
    // flag is set, which would otherwise make Empty refuse in a later test.
    void TearDown() override {
        platform::SetPromptResponder(nullptr);
        unsetenv("KORVANE_RECORDER_ROOTS");
        g_recordingList.clear();
        g_exportThread = false;
    }
    // Matches a whole message, not a part of one, and looks at everything since messages_ was last
    // cleared. Clear the list before expecting the same text a second time, or the earlier message
    // satisfies the check.
    bool Said(const QString& text) const {
        return std::count(messages_.begin(), messages_.end(), text) > 0;
    }
    // A control's object name is its numeric id in decimal. The result is null when no child has
    // both that name and type T, and most callers use it unchecked.
    template <typename T>
    static T* Control(QWidget& page, int id) {
        return page.findChild<T*>(QString::number(id));
    }
    // The seconds are turned into a date and time as UTC, so kStart gives 08:30:00 whatever time
    // zone the machine is set to.
    static void SetRange(QWidget& page, int startId, int endId, DWORD from, DWORD to) {
        Control<QDateTimeEdit>(page, startId)
            ->setDateTime(QDateTime::fromSecsSinceEpoch(from, Qt::UTC));
        Control<QDateTimeEdit>(page, endId)
            ->setDateTime(QDateTime::fromSecsSinceEpoch(to, Qt::UTC));
    }

    TempFolder base_;
    std::string rec_, rec2_, out_;
    TestHost host_;
    std::vector<QString> messages_;
    int answer_ = platform::kAnswerYes;
    std::function<void()> onQuestion_;
};

// The date is day, month and two-digit year packed into one decimal number: 10516 is 01-05-16,
// listed as 2016-05-01, and 311299 is listed as 2099-12-31. The side length makes JPEGs of
// different sizes, which the sort by size relies on.
fixtures::PictureSpec Picture(int date, int h, int m, int s, int jpegSide, std::uint8_t seed) {
    fixtures::PictureSpec p;
    p.date = date;
    p.hour = h;
    p.minute = m;
    p.second = s;
    p.jpeg = fixtures::MakeJpeg(jpegSide, jpegSide, seed);
    return p;
}

TEST_F(BrowsePages, PicturesListedSortedAndTheSelectedRowsPictureExported) {
    fixtures::PictureStoreSpec store;
    store.firstTime = kStart;
    store.lastTime = kStart + 100;
    store.pictures = {Picture(10516, 8, 30, 0, 64, 10), Picture(311299, 23, 59, 58, 16, 40),
                      Picture(10516, 8, 30, 0, 32, 90)};
    fixtures::WritePictureStore(rec2_, 3, store);
    fixtures::PictureStoreSpec outside = store;
    outside.firstTime = kStart + 1000;  // wholly after the range: none listed
    outside.lastTime = kStart + 2000;
    fixtures::WritePictureStore(rec_, 1, outside);

    CPicSearchDlg page;
    page.resize(754, 706);
    SetRange(page, CPicSearchDlg::kIdStartPicker, CPicSearchDlg::kIdEndPicker, kStart + 100,
             kStart + 500);  // overlaps the store by one second
    page.OnSearch();
    EXPECT_TRUE(pagetest::LoadEnds(page));
    auto* list = Control<QTreeWidget>(page, CPicSearchDlg::kIdList);
    // The range runs from 08:31:40 to 08:38:20 and none of the three pictures has its own time
    // inside it, yet all are listed: the store's first and last times decide, not those of each
    // picture.
    ASSERT_EQ(list->topLevelItemCount(), 3);
    const char* expected[3][3] = {{"1", "2016-05-01 08:30:00", ""},
                                  {"2", "2099-12-31 23:59:58", ""},
                                  {"3", "2016-05-01 08:30:00", ""}};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(list->topLevelItem(r)->text(0), expected[r][0]);
        EXPECT_EQ(list->topLevelItem(r)->text(1), expected[r][1]);
        EXPECT_EQ(list->topLevelItem(r)->text(2),
                  QString::number(store.pictures[std::size_t(r)].jpeg.size()));
    }
    EXPECT_EQ(list->headerItem()->text(2), Text("T_PicSize"));
    Shot(page, "picture_page");

    // Sorted by size (smallest first): the first row is the second picture.
    list->header()->sectionClicked(2);
    // The number in the first column stays with its picture when rows are reordered, so the top
    // row now reads 2.
    ASSERT_EQ(list->topLevelItem(0)->text(0), "2");
    list->topLevelItem(0)->setSelected(true);
    list->setCurrentItem(list->topLevelItem(0));
    page.OnSinglePic();
    EXPECT_TRUE(pagetest::LoadEnds(page));
    EXPECT_TRUE(Said(Text("T_PicComplete")));
    // The name starts with the picture's place in the store counted from 0, not its place in the
    // sorted list: row number 2 gives 1_, although it is shown first.
    EXPECT_EQ(ReadFileBytes(out_ + "/1_20991231235958.jpg"), store.pictures[1].jpeg);

    // All pictures, two of one time told apart by their rows.
    messages_.clear();
    page.OnAllPic();
    EXPECT_TRUE(Said(Text("T_PicComplete")));
    EXPECT_EQ(ReadFileBytes(out_ + "/0_20160501083000.jpg"), store.pictures[0].jpeg);
    EXPECT_EQ(ReadFileBytes(out_ + "/2_20160501083000.jpg"), store.pictures[2].jpeg);
    // Three files, not four: the picture exported singly before is written under the same name
    // again.
    EXPECT_EQ(backuptest::FolderNames(out_).size(), 3u);

    // A picture that no longer lies in its store file is reported, and nothing is left.
    fs::resize_file(rec2_ + "/3_orventa", store.pictures[0].jpeg.size());
    messages_.clear();
    page.OnSinglePic();
    EXPECT_TRUE(pagetest::LoadEnds(page));
    const QString why = ": " + Text("MessagePicWhyBadRecord");
    EXPECT_TRUE(Said(Text("MessagePicExportFailed").arg(1) + "\n" +
                     QString::fromStdString(rec2_ + "/3_orventa") + why));
    page.OnAllPic();
    // One message from the single export and one from the export of all: three failed pictures are
    // gathered in one box with the count 3, not reported one by one.
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_TRUE(messages_[1].startsWith(Text("MessagePicExportFailed").arg(3) + "\n"));
    EXPECT_TRUE(messages_[1].endsWith(why)) << messages_[1].toStdString();
    EXPECT_EQ(backuptest::FolderNames(out_).size(), 3u);

    // End before start: told, the list kept.
    SetRange(page, CPicSearchDlg::kIdStartPicker, CPicSearchDlg::kIdEndPicker, kStart, kStart - 1);
    page.OnSearch();
    EXPECT_TRUE(pagetest::LoadEnds(page));
    EXPECT_TRUE(Said(Text("MessageEndTime")));
    EXPECT_EQ(list->topLevelItemCount(), 3);
}

TEST_F(BrowsePages, RecordingListSearchGivesTheSearchPagesEntriesAndPlaysByFile) {
    fixtures::RecorderDiskSpec a;
    a.recordings = {backuptest::Recording(0, 1, kStart, "B1", 10, false),
                    backuptest::Recording(1, 2, kStart + 60, "B1", 10, false)};
    a.recordings[1].flags = 0x04;  // an alarm recording
    fixtures::WriteRecorderDisk(rec_, a);
    fixtures::RecorderDiskSpec b;
    b.recordings = {backuptest::Recording(0, 3, kStart + 30, "B2", 10, false)};
    fixtures::WriteRecorderDisk(rec2_, b);

    CFileListDlg page;
    page.resize(754, 706);
    SetRange(page, CFileListDlg::kIdStartPicker, CFileListDlg::kIdEndPicker, kStart - 10,
             kStart + 3600);
    page.OnSearch();
    EXPECT_TRUE(pagetest::LoadEnds(page));
    // The same folders searched through the shared helper give the reference, so the loop compares
    // the order of the entries as well as their content.
    const std::vector<RecordingEntry> expected = backuptest::SearchEntries({rec_, rec2_});
    ASSERT_EQ(page.Entries().size(), 3u);
    ASSERT_EQ(expected.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(page.Entries()[i].path, expected[i].path);
        // The unary plus passes the macro a copy of the value, where the bare member would be
        // bound by reference.
        EXPECT_EQ(+page.Entries()[i].result.start, +expected[i].result.start);
    }
    auto* list = Control<QTreeWidget>(page, CFileListDlg::kIdList);
    ASSERT_EQ(list->topLevelItemCount(), 3);
    EXPECT_EQ(list->topLevelItem(0)->text(0), "2016-05-01 08:31:00");
    Shot(page, "file_list_page");
    // Rows run from newest to oldest across both disks: 08:31:00, 08:30:30, 08:30:00. The second
    // row is therefore the one recording on REC2, which shows that the right file is picked from
    // the merged list.
    list->topLevelItem(1)->setSelected(true);
    // The page answers this by sending WM_PLAY_RECORDING to the host, whose handler fills played
    // before SendMessage returns, so the result can be checked without waiting.
    platform::SendMessage(&page, WM_PLAY_SELECTED_FILE, 0, 0);
    ASSERT_EQ(host_.played.size(), 1u);
    EXPECT_EQ(+host_.played[0].result.start, kStart + 30);
}

TEST_F(BrowsePages, LogPageToldOfAMissingFileAndABackwardRange) {
    CLogDlg page;
    page.resize(754, 706);
    Control<QLineEdit>(page, CLogDlg::kIdPath)->setText(QString::fromStdString(rec_ + "/none.bin"));
    page.OnSearchLog();
    EXPECT_TRUE(pagetest::LoadEnds(page));
    EXPECT_TRUE(Said(Text("MessageBoxFileName")));
    fixtures::WriteLogFile(rec_ + "/LOG.BIN", {fixtures::MakeLogRecord(0x10, kStart, "Channel1")});
    Control<QLineEdit>(page, CLogDlg::kIdPath)->clear();
    SetRange(page, CLogDlg::kIdStartPicker, CLogDlg::kIdEndPicker, kStart, kStart);
    page.OnSearchLog();  // the drive's LOG.BIN, the same second at both ends
    EXPECT_TRUE(pagetest::LoadEnds(page));
    ASSERT_EQ(page.Rows().size(), 1u);
    // The log found on the drive is used without its path being filled in, so an empty field keeps
    // meaning the drive's own log on the next search.
    EXPECT_TRUE(Control<QLineEdit>(page, CLogDlg::kIdPath)->text().isEmpty());
    Shot(page, "log_page");
    SetRange(page, CLogDlg::kIdStartPicker, CLogDlg::kIdEndPicker, kStart + 1, kStart);
    page.OnSearchLog();
    EXPECT_TRUE(pagetest::LoadEnds(page));
    EXPECT_TRUE(Said(Text("MessageBoxFileLogSetTime")));
    // Unlike the picture page, which keeps its list after a backward range, the log page ends up
    // with no rows.
    EXPECT_TRUE(page.Rows().empty());
}

// Empty on the search page: refused while a job runs, nothing asked without a disk, and a
// disk swapped between the question and the job left alone and named.
TEST_F(BrowsePages, EmptyRefusesWhileAJobRunsAndNamesADiskSwappedMeanwhile) {
    fixtures::RecorderDiskSpec a;
    a.recordings = {backuptest::Recording(0, 1, kStart, "B1", 10, false)};
    for (auto& r : a.recordings) r.flags = 0x08;
    fixtures::WriteRecorderDisk(rec_, a);
    fixtures::WriteRecorderDisk(rec2_, a);
    CSearchDlg page;
    page.resize(754, 706);
    auto* start = page.findChild<QDateTimeEdit*>("1006");
    start->setDateTime(QDateTime::fromSecsSinceEpoch(kStart - 10, Qt::UTC));
    page.OnSearch();
    ASSERT_EQ(page.Rows().size(), 2u);
    // Kept to prove that the refused attempt below wrote nothing to the index.
    const auto recIndex = ReadFileBytes(rec_ + "/index00.bin");

    g_exportThread = true;
    page.OnFormatDisk();
    // The whole list is compared, so this also shows that the Yes/No question was never put.
    EXPECT_EQ(messages_, std::vector<QString>{Text("MessageNoClear")});
    EXPECT_EQ(ReadFileBytes(rec_ + "/index00.bin"), recIndex);
    g_exportThread = false;

    // REC replaced by another disk while the question is open.
    messages_.clear();
    // The page has already named its disks when this runs, and the reply will still be Yes. The
    // job therefore starts with a go-ahead given for a disk that no longer lies at REC.
    onQuestion_ = [this] {
        fs::remove_all(rec_);
        fs::create_directories(rec_);
        fixtures::RecorderDiskSpec other;
        other.nrFiles = 5;
        fixtures::WriteRecorderDisk(rec_, other);
    };
    page.OnFormatDisk();
    onQuestion_ = nullptr;
    // The question, then one box naming the disk not cleared and why.
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_TRUE(messages_[0].contains(QString::fromStdString(rec_)));
    EXPECT_TRUE(messages_[0].contains(QString::fromStdString(rec2_)));
    EXPECT_EQ(messages_.back(), Text("MessageFormatFail") + "\n" + QString::fromStdString(rec_) +
                                    ": " + Text("MessageFormatReplaced"));
    // With one disk left out, the message for a finished job must not appear, even though REC2 was
    // cleared.
    EXPECT_FALSE(Said(Text("MessageFormatFinish")));
    EXPECT_TRUE(page.Rows().empty());
    EXPECT_TRUE(g_recordingList.empty());
    auto* bus = page.findChild<QComboBox*>("1102");
    // With no recordings left, the list of buses falls back to its single entry for all.
    EXPECT_EQ(bus->count(), 1);
    EXPECT_EQ(bus->currentText(), Text("BtALL"));
    // REC2 cleared; the new REC untouched (its index still names 5 files and was never reset).
    FilePtr f(std::fopen((rec2_ + "/index00.bin").c_str(), "rb"));
    EXPECT_EQ(index_verify_file(f.get()), 1);
    EXPECT_EQ(ReadFileBytes(rec2_ + "/" + fixtures::ZebFileName(0)).at(0), 0);
}

// After a switch to each language every text of the pages is the language file's.
TEST_F(BrowsePages, EveryPageRelabelledInEveryLanguage) {
    CLogDlg log;
    CPicSearchDlg pictures;
    CFileListDlg files;
    struct Expect {
        QWidget* page;
        int id;
        const char* key;
    };
    const Expect texts[] = {
        {&log, 1068, "T_TypeLog"},        {&log, 1070, "BtStartTime"},
        {&log, 1072, "BtEndTime"},        {&log, 1074, "T_SearchLog"},
        {&log, 1078, "BtFilePath"},       {&log, 1076, "T_ExportLog"},
        {&pictures, 1134, "BtStartTime"}, {&pictures, 1136, "BtEndTime"},
        {&pictures, 1138, "T_Search"},    {&pictures, 1141, "T_TraineeID"},
        {&pictures, 1143, "T_DriverID"},  {&pictures, 1146, "BtSetPicPath"},
        {&pictures, 1147, "BtSinglePic"}, {&pictures, 1148, "BtAllPic"},
        {&files, 1015, "T_StartTime"},    {&files, 1016, "T_EndTime"},
        {&files, 1018, "T_Search"},
    };
    const char* logHeader[] = {"T_Index", "BtRecordTime", "BtContent", "BtOption"};
    const char* pictureHeader[] = {"T_Index", "BtStartTime", "T_PicSize"};
    const char* fileHeader[] = {"BtStartTime", "BtEndTime"};
    const char* logTypes[] = {"BtALL",          "T_WarningLog",  "BtAbnormity", "BtNativeOperoter",
                              "BtLongOperoter", "T_MASTER_G3_OP"};
    // An entry other than the first is chosen, so that a refill of the box which loses the
    // selection shows up in the index check at the end of each round.
    auto* combo = Control<QComboBox>(log, CLogDlg::kIdTypeCombo);
    combo->setCurrentIndex(3);
    // SetUp starts in language 1, so beginning with 0 and ending with 1 makes every round a real
    // change and also covers the switch back.
    for (int language : {0, 2, 3, 4, 1}) {
        SCOPED_TRACE(language);
        g_language = language;
        for (CMainPage* page : {static_cast<CMainPage*>(&log), static_cast<CMainPage*>(&pictures),
                                static_cast<CMainPage*>(&files)})
            page->RelabelTexts();
        const QString section = QStringLiteral("Lang%1").arg(language);
        // Reads the language file directly instead of through GetLangText, so a mistake in that
        // lookup can't hide by appearing on both sides of the comparison.
        auto ini = [&](const char* key) {
            return platform::ReadProfileString(g_languageIniPath, section, key, "", 4096);
        };
        for (const Expect& e : texts) {
            QWidget* w = e.page->findChild<QWidget*>(QString::number(e.id));
            ASSERT_NE(w, nullptr) << e.id;
            // Labels and buttons have no common text function, so the type is tried in turn. An id
            // added to the table must belong to one of the two, or the second cast gives null.
            const QString shown = qobject_cast<QLabel*>(w)
                                      ? qobject_cast<QLabel*>(w)->text()
                                      : qobject_cast<QAbstractButton*>(w)->text();
            EXPECT_EQ(shown, ini(e.key)) << e.key;
            // A key absent from the section reads as an empty string and would equal an empty
            // label, so equality alone isn't enough.
            EXPECT_FALSE(shown.isEmpty()) << e.key;
        }
        auto* logList = Control<QTreeWidget>(log, CLogDlg::kIdList);
        for (int c = 0; c < 4; ++c) EXPECT_EQ(logList->headerItem()->text(c), ini(logHeader[c]));
        auto* picList = Control<QTreeWidget>(pictures, CPicSearchDlg::kIdList);
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(picList->headerItem()->text(c), ini(pictureHeader[c]));
        auto* fileList = Control<QTreeWidget>(files, CFileListDlg::kIdList);
        for (int c = 0; c < 2; ++c) EXPECT_EQ(fileList->headerItem()->text(c), ini(fileHeader[c]));
        ASSERT_EQ(combo->count(), 6);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(combo->itemText(i), ini(logTypes[i]));
        EXPECT_EQ(combo->currentIndex(), 3);
        EXPECT_EQ(logList->topLevelItemCount(), 0);
    }
}

}  // namespace
