// The language switch over the real main dialog: for each of the five languages, the tab
// captions, the title, the search page's texts, headers and filters and the player's tooltips
// equal the language file's texts, and the search results stay.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QMenu>
#include <QStyle>
#include <QTreeView>
#include <filesystem>

#include "app/main_dlg.h"
#include "browse/search/search_dlg.h"
#include "browse/search/search_page_host.h"
#include "platform/profile_ini.h"
#include "platform/user_prompts.h"
#include "shell/lang_text.h"
#include "tests/app/main_dlg_fixture.h"
#include "tests/browse/backup/backup_fixture.h"
#include "tests/browse/result_list.h"

namespace {

// The recordings start at this second and the search range is set from it in UTC, so neither
// depends on the time zone of the machine.
constexpr std::uint32_t kStart = 1462091400;  // 2016-05-01 08:30:00

// The text of a key in language `language`, read from the file itself.
QString FileText(int language, const char* key) {
    // The default is an empty string, so a key missing from its section reads as empty.
    // EveryKeyIsInAllFiveLanguages relies on this to find gaps.
    return platform::ReadProfileString(g_languageIniPath, "Lang" + QString::number(language),
                                       QString::fromLatin1(key), QString(), 260);
}

// Ties a control to the language file key of its text. The id in decimal is also the widget's
// object name, by which findChild looks it up.
struct KeyedControl {
    int id;
    const char* key;
};

const KeyedControl kSearchTexts[] = {
    {1014, "T_Chn"},        {1015, "T_StartTime"}, {1016, "T_EndTime"},
    {1121, "T_Lockstatus"}, {1017, "T_Incident"},  {1008, "T_Manual"},
    {1009, "T_Time"},       {1010, "T_Move"},      {1001, "T_Warning"},
    {1018, "T_Search"},     {1019, "T_FilePlay"},  {1020, "T_BackupFile"},
    {1021, "T_TimePlay"},   {1046, "BtLanguage"},  {1056, "T_BackupFileTime"},
    {1059, "T_SetFile"},    {1108, "T_CarNumber"}, {1104, "T_SDCardFormat"},
};

const KeyedControl kTooltips[] = {
    {1004, "BtStep"},  {1005, "BtSnap"},     {1011, "BtStop"},        {1022, "BtPlay"},
    {1003, "BtPause"}, {1041, "BtOpen"},     {1054, "BtFast"},        {1055, "BtSlow"},
    {1097, "BtCut"},   {1080, "BtRevert"},   {1098, "BtScreen"},      {1099, "BtIDDisScale"},
    {1105, "BtMap"},   {1163, "BtEqalizer"}, {1199, "T_SoundAdjust"}, {1107, "BtSetWnd"},
};

// These keys are compared as written, except T_Log, which ExpectLanguage looks up as T_LOG.
const KeyedControl kTabs[] = {{1048, "T_RecordFile"}, {1049, "T_PlayBack"}, {1065, "T_Log"},
                              {1081, "T_OpenDir"},    {1082, "T_Event"},    {1132, "T_Picture"}};

// In column order. The lock column comes last, so a count of 7 checks everything before it and a
// count of 8 includes it.
const char* const kHeaderKeys[] = {"T_Index",   "T_CarNumber", "T_Chn",           "BtStartTime",
                                   "BtEndTime", "T_KB",        "T_PrecisionTime", "T_Lockstatus"};

// A null widget fails both casts and gives the placeholder, so a control that is not found shows
// up as a failed comparison with its id instead of a crash.
QString TextOf(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
    if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
    return "<no text>";
}

// Builds a disk of two recordings for the search page to find, and holds the checks that both
// halves of the main test share. The language, the recording list, the prompt responder and the
// environment variable are process-wide, so SetUp sets what a test needs and TearDown takes back
// what would leak into the next one.
class LanguageSwitch : public MainDlgTest {
  protected:
    void SetUp() override {
        MainDlgTest::SetUp();
        g_language = 1;
        g_maxChannels = 4;
        disk_ = base_.File("REC");
        std::filesystem::create_directories(disk_);
        fixtures::RecorderDiskSpec spec;
        spec.recordings = {backuptest::Recording(0, 1, kStart, "B1", 50, false),
                           backuptest::Recording(1, 2, kStart + 60, "B2", 50, false)};
        // 0x08 marks a recording as manual, the same flag CounterRecording sets.
        for (auto& r : spec.recordings) r.flags = 0x08;
        fixtures::WriteRecorderDisk(disk_, spec);
        setenv("KORVANE_RECORDER_ROOTS", disk_.c_str(), 1);
        // Each prompt is answered OK at once, so no test stops to wait for a user.
        platform::SetPromptResponder([](const platform::PromptRequest&) {
            return platform::PromptReply{platform::kAnswerOk, {}};
        });
    }
    void TearDown() override {
        platform::SetPromptResponder(nullptr);
        unsetenv("KORVANE_RECORDER_ROOTS");
        // The list is global and would otherwise carry this test's results into the next test.
        g_recordingList.clear();
        MainDlgTest::TearDown();
    }
    // Picks language `language` from the popup, as the user does.
    static void Choose(CSearchDlg& page, int language) {
        // Indexed by language number: 0 Chinese, 1 English, 2 Russian, 3 traditional Chinese, 4
        // Spanish. The popup shows them in another order, so a position in the menu must not be
        // used here.
        const int commands[] = {CSearchDlg::kCmdChinese, CSearchDlg::kCmdEnglish,
                                CSearchDlg::kCmdRussian, CSearchDlg::kCmdChineseTraditional,
                                CSearchDlg::kCmdSpanish};
        // The page is passed in as well, but the unique_ptr deletes the menu at the end of each
        // call, so repeated choices don't pile up menus.
        std::unique_ptr<QMenu> menu(page.MakeLanguageMenu(&page));
        // Actions are found by their command number as object name. trigger() runs the connected
        // slots before it returns, so the caller can check the texts straight away.
        menu->findChild<QAction*>(QString::number(commands[language]))->trigger();
    }
    // Compares what the dialogs show with the language file itself, not with GetLangText, so a
    // wrong lookup in the program can't agree with itself. headerCount is 7 without the lock
    // column and 8 with it, and must not exceed the entries of kHeaderKeys.
    void ExpectLanguage(CMainDlg& dlg, CSearchDlg& page, int language, int headerCount) {
        SCOPED_TRACE(language);
        EXPECT_EQ(g_language, language);
        EXPECT_EQ(dlg.windowTitle(), FileText(language, "T_TitleName"));
        EXPECT_EQ(dlg.findChild<QAction*>("16")->text(), FileText(language, "T_Title") + "(&A)...");
        for (const KeyedControl& tab : kTabs)
            EXPECT_EQ(TextOf(dlg.findChild<QWidget*>(QString::number(tab.id))),
                      FileText(language, tab.key == std::string("T_Log") ? "T_LOG" : tab.key))
                << tab.id;
        for (const KeyedControl& c : kSearchTexts)
            EXPECT_EQ(TextOf(page.findChild<QWidget*>(QString::number(c.id))),
                      FileText(language, c.key))
                << c.id;
        auto* list = page.findChild<QTreeView*>("1002");
        // Stops this function before the loop reads headers that are not there; the calling test
        // still goes on.
        ASSERT_EQ(resultlist::ColumnCount(list), headerCount);
        for (int c = 0; c < headerCount; ++c)
            EXPECT_EQ(resultlist::Header(list, c), FileText(language, kHeaderKeys[c])) << c;
        QWidget* player = dlg.Page(kPagePlayer);
        for (const KeyedControl& t : kTooltips)
            EXPECT_EQ(player->findChild<QWidget*>(QString::number(t.id))->toolTip(),
                      FileText(language, t.key))
                << t.id;
        auto* bus = page.findChild<QComboBox*>("1102");
        // The main test leaves this filter on a bus number and the lock filter on its first entry
        // before switching, so these checks also show that a switch puts both back to "all".
        EXPECT_EQ(bus->currentIndex(), 0);
        EXPECT_EQ(bus->currentText(), FileText(language, "BtALL"));
        auto* lock = page.findChild<QComboBox*>("1120");
        ASSERT_EQ(lock->count(), 3);
        EXPECT_EQ(lock->currentIndex(), 2);
        EXPECT_EQ(lock->itemText(0), FileText(language, "MenuLock"));
        EXPECT_EQ(lock->currentText(), FileText(language, "BtALL"));
    }

    fixtures::TempFolder base_;
    std::string disk_;
};

TEST_F(LanguageSwitch, EveryLanguageRelabelsTabsTitleSearchPageAndTooltips) {
    CMainDlg dlg;
    dlg.show();
    auto* host = qobject_cast<CSearchPageHost*>(dlg.Page(kPageSearch));
    ASSERT_NE(host, nullptr);
    CSearchDlg& page = *host->Dialog();

    // SetUp starts in language 1, so this order makes each step a real change and ends in 1 again
    // for the search below.
    for (int language : {0, 2, 3, 4, 1}) {  // before any search: no lock column
        Choose(page, language);
        ExpectLanguage(dlg, page, language, 7);
    }

    page.findChild<QDateTimeEdit*>("1006")->setDateTime(
        QDateTime::fromSecsSinceEpoch(kStart, Qt::UTC));
    // The hour from kStart takes in both recordings, at kStart and 60 seconds later.
    page.findChild<QDateTimeEdit*>("1007")->setDateTime(
        QDateTime::fromSecsSinceEpoch(kStart + 3600, Qt::UTC));
    page.OnSearch();
    auto* list = page.findChild<QTreeView*>("1002");
    ASSERT_EQ(resultlist::RowCount(list), 2);
    ASSERT_TRUE(page.LockSupported());
    auto* bus = page.findChild<QComboBox*>("1102");
    // "All" plus the two bus numbers, B1 and B2.
    ASSERT_EQ(bus->count(), 3);
    // Both filters are moved off "all" so that the first switch has something to reset.
    bus->setCurrentIndex(2);
    page.findChild<QComboBox*>("1120")->setCurrentIndex(0);
    // Only row 0 is locked, so the loop below finds one locked and one unlocked row and can check
    // both texts.
    resultlist::Select(list, {0});
    page.OnLock();

    for (int language : {0, 1, 2, 3, 4}) {  // with the lock column
        Choose(page, language);
        ExpectLanguage(dlg, page, language, 8);
        ASSERT_EQ(resultlist::RowCount(list), 2);  // the results stay
        EXPECT_EQ(resultlist::Cell(list, 0, 7), FileText(language, "MenuLock"));
        EXPECT_EQ(resultlist::Cell(list, 1, 7), FileText(language, "MenuUnLock"));
        // Either lock text whole in its cell, in every language.
        const int margin =
            list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
        // The margin lies on both sides of the text, so twice its width is taken from the column.
        for (const char* key : {"MenuLock", "MenuUnLock"})
            EXPECT_LE(list->fontMetrics().horizontalAdvance(FileText(language, key)),
                      list->columnWidth(7) - 2 * margin)
                << key;
        EXPECT_EQ(bus->count(), 3);  // the bus numbers found stay behind "all"
        EXPECT_EQ(bus->itemText(2), "B1");
    }
    // Without a difference between two languages, the comparisons above could hold even if a
    // switch changed nothing.
    EXPECT_NE(FileText(2, "T_Search"), FileText(1, "T_Search"));  // the texts do change
}

TEST_F(LanguageSwitch, ThePopupLabelsAllFiveAndChecksTheCurrentOne) {
    CMainDlg dlg;
    CSearchDlg& page = *qobject_cast<CSearchPageHost*>(dlg.Page(kPageSearch))->Dialog();
    // In the popup's order, paired by position with the language numbers below: the third item,
    // MenuChinaT, is language 3 and the last, MenuRussian, is language 2.
    const char* const keys[] = {"MenuChina", "MenuEnglish", "MenuChinaT", "MenuSpan",
                                "MenuRussian"};
    const int languages[] = {0, 1, 3, 4, 2};
    // 9 and -1 are no language numbers. They stand for a bad stored setting, for which the popup
    // must still have its five labels and check the item LanguageIndex() settles on.
    for (int stored : {0, 1, 2, 3, 4, 9, -1}) {
        SCOPED_TRACE(stored);
        g_language = stored;
        // Read after g_language is set and before the menu is made, so that both answer for the
        // same stored value.
        const int current = LanguageIndex();
        std::unique_ptr<QMenu> menu(page.MakeLanguageMenu(&page));
        const QList<QAction*> items = menu->actions();
        ASSERT_EQ(items.size(), 5);
        for (int i = 0; i < 5; ++i) {
            EXPECT_EQ(items[i]->text(), GetLangText(keys[i]));
            EXPECT_FALSE(items[i]->text().isEmpty());
            EXPECT_EQ(items[i]->isChecked(), languages[i] == current);
        }
    }
    // The loop ends with -1 in the global, so a valid language is put back.
    g_language = 1;
}

// Every key the dialogs and the switch read is in all five sections of the language file.
TEST_F(LanguageSwitch, EveryKeyIsInAllFiveLanguages) {
    // Keys are looked up exactly as spelled here, so a spelling can change only together with the
    // language file and the code that reads it.
    const char* const keys[] = {"T_BackUpPath",
                                "T_FORMAT",
                                "T_SHOWGPSINFO",
                                "T_ConvertGPS",
                                "T_VideoMode",
                                "T_PlayMode",
                                "T_Gsensor",
                                "T_SEIALARM",
                                "messagerestarttoddd",
                                "BtSelelctFolder",
                                "BtSetPicPath",
                                "T_Title",
                                "BtCopyRight",
                                "BtOK",
                                "Static_About1",
                                "T_Adjustment",
                                "T_Open",
                                "T_PreAmplifier",
                                "MenuChina",
                                "MenuEnglish",
                                "MenuRussian",
                                "MenuChinaT",
                                "MenuSpan",
                                "MenuCreateError",
                                "MessageNotFullPath",
                                "MessageClueOn",
                                "MessageSaveSettingsFailed",
                                "T_TitleName",
                                "BtALL",
                                "MenuUnLock"};
    // EXPECT rather than ASSERT, so one run lists each missing text with its language and key.
    for (int language = 0; language < 5; ++language)
        for (const char* key : keys)
            EXPECT_FALSE(FileText(language, key).isEmpty()) << language << " " << key;
}

}  // namespace
