/*
 * Drives a real main dialog from outside: window size and full screen, messages to its pages,
 * closing and restarting, the recorder drive search and the about dialog. The tests set the screen
 * and global paths through the fixture, act on the dialog, then read the result from geometry,
 * child widgets, files or recorded prompts. What the dialog does on destruction is checked after
 * an inner scope has ended it. The page message handlers and the prompt responder capture objects
 * local to a test, so they are taken out again before those objects go.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/main_dlg.h"
#include "platform/profile_ini.h"
#include "platform/user_prompts.h"
#include "platform/window_messages.h"
#include "playback/context/play_channel.h"
#include "shell/dialogs/about_dlg.h"
#include "shell/lang_text.h"
#include "shell/private_messages.h"
#include "tests/app/main_dlg_fixture.h"

namespace {

// Controls carry their number in decimal as object name, so 1050 is looked up as "1050". The
// result is null when no child has that name.
QWidget* Child(QWidget& parent, int id) {
    return parent.findChild<QWidget*>(QString::number(id));
}

// Every prompt of the test answered with OK and kept.
class PromptLog {
  public:
    // The responder holds the address of this object, so a log must stay where it was built until
    // the destructor removes the responder.
    PromptLog() {
        platform::SetPromptResponder([this](const platform::PromptRequest& request) {
            requests.push_back(request);
            return platform::PromptReply{platform::kAnswerOk, {}};
        });
    }
    ~PromptLog() { platform::SetPromptResponder({}); }
    std::vector<platform::PromptRequest> requests;
};

using MainDlgBehaviour = MainDlgTest;

TEST_F(MainDlgBehaviour, FullScreenAskedAgainStillComesBackToTheNormalWindow) {
    CMainDlg dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.ShowPage(kPagePlayer);
    dlg.move(40, 30);
    const QRect normal = dlg.geometry();

    dlg.SetFullScreen(true);
    EXPECT_EQ(dlg.geometry(), QRect(0, 0, 1920, 1080));
    EXPECT_TRUE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(Child(dlg, 1050)->isHidden());
    EXPECT_TRUE(Child(dlg, 1049)->isHidden());
    dlg.LayoutForScreen(0);  // the layout asks for full screen again while in it
    EXPECT_EQ(dlg.geometry(), QRect(0, 0, 1920, 1080));

    dlg.SetFullScreen(false);
    EXPECT_FALSE(dlg.IsFullScreen());
    // The second request for full screen must not replace the remembered rectangle with the
    // full-screen one, or the window would come back at 1920 x 1080.
    EXPECT_EQ(dlg.geometry(), normal);
    EXPECT_FALSE(dlg.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_FALSE(Child(dlg, 1050)->isHidden());
    EXPECT_FALSE(Child(dlg, 1049)->isHidden());
    // 1132 is the tab button of the picture page, which stays hidden in the normal window too;
    // leaving full screen must not simply show every tab button.
    EXPECT_TRUE(Child(dlg, 1132)->isHidden());

    // A smaller screen leaves full screen before it lays the window out.
    dlg.SetFullScreen(true);
    SetScreen(720);
    dlg.LayoutForScreen(0);
    EXPECT_FALSE(dlg.IsFullScreen());
    // The height is the usable part of the 720-line screen, 720 - 40 = 680.
    EXPECT_EQ(dlg.size(), QSize(760, 680));
}

TEST_F(MainDlgBehaviour, VideoSizeReportsOnlyGrowTheWindow) {
    SetScreen(768, 1366, 738);
    CMainDlg dlg;
    // The message carries the address of a local record, so it has to be handled before the call
    // returns; a posted message would find the record gone.
    auto report = [&dlg](int width, int height, int window) {
        VideoSizeRecord record{width, height, window};
        platform::SendMessage(&dlg, WM_VIDEO_SIZE, reinterpret_cast<WPARAM>(&record), 0);
    };
    struct Step {
        const char* name;
        int width, height, window;
        QSize window_size;
    };
    // The steps share one dialog and build on each other. Pane 9 lies outside panes 0 to 8 and
    // changes nothing. 1280 x 880 is too tall for the usable 738 lines, so the width shrinks in
    // proportion: 1280 * 738 / 880 = 1073. The last report is narrower, yet the window stays,
    // because the wide picture of pane 1 still counts.
    const Step steps[] = {
        {"first report", 704, 736, 0, {704, 736}},
        {"same width, other pane", 704, 736, 3, {704, 736}},
        {"pane out of range", 1280, 880, 9, {704, 736}},
        {"wide picture, screen below 880", 1280, 880, 1, {1073, 738}},
        {"narrower again", 704, 736, 2, {1073, 738}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        report(step.width, step.height, step.window);
        EXPECT_EQ(dlg.size(), step.window_size);
    }
    const QSize client = dlg.size();
    // The page area lies below the tab row and ends 30 pixels above the bottom; every page
    // takes its size.
    const QRect area(0, 32, client.width(), client.height() - 30 - 32);
    // For the 1073 x 738 window the area is 1073 x 676.
    EXPECT_EQ(Child(dlg, 1000)->geometry(), area);
    for (int page : {kPagePlayer, kPageSearch, kPageLog})
        EXPECT_EQ(dlg.Page(page)->geometry(), QRect(QPoint(0, 0), area.size())) << page;
    // The window is centred across the 1366-pixel screen by its frame width, not by the client
    // width used above.
    EXPECT_EQ(dlg.frameGeometry().x(), (1366 - dlg.frameGeometry().width()) / 2);

    dlg.ClearVideoSizeTable();  // the player's Open command
    report(704, 736, 0);
    // With the table empty the wide picture no longer counts, so the same report that changed
    // nothing before now shrinks the window.
    EXPECT_EQ(dlg.size(), QSize(704, 736));

    SetScreen(1080);
    dlg.ResizeToVideo(1280, 880);
    // The usable height is 1040 here, so the picture fits without scaling.
    EXPECT_EQ(dlg.size(), QSize(1280, 880));
    dlg.ResizeToVideo(1280, 880);
    SetScreen(1024, 1024, 984);  // narrower than the picture: the width decides first
    dlg.ResizeToVideo(1280, 880);
    // Width 1024 gives a height of 880 * 1024 / 1280 = 704, which is below the usable 984, so the
    // height does not reduce it further.
    EXPECT_EQ(dlg.size(), QSize(1024, 704));
}

TEST_F(MainDlgBehaviour, SearchTabTellsThePlayerAndNoRecordingPassesThrough) {
    CMainDlg dlg;
    std::vector<std::pair<UINT, WPARAM>> player, search;
    platform::SetMessageHandler(dlg.Page(kPagePlayer), [&](UINT m, WPARAM w, LPARAM) {
        player.push_back({m, w});
        return LRESULT(0);
    });
    platform::SetMessageHandler(dlg.Page(kPageSearch), [&](UINT m, WPARAM w, LPARAM) {
        search.push_back({m, w});
        return LRESULT(0);
    });
    // Recordings go through playback's front door: the window relays none of them.
    int entry = 0;
    platform::SendMessage(&dlg, WM_PLAY_RECORDING, reinterpret_cast<WPARAM>(&entry), 0);
    platform::SendMessage(&dlg, WM_PLAY_SELECTED_FILE, 0, 0);
    dlg.OnTabSearch();
    // Exactly one message also proves that neither play message above reached the player page, and
    // the size must hold before player[0] is read.
    ASSERT_EQ(player.size(), 1u);
    EXPECT_EQ(player[0],
              std::make_pair(WM_SEARCH_TAB_SHOWN, reinterpret_cast<WPARAM>(dlg.Page(kPagePlayer))));
    EXPECT_TRUE(search.empty());
    // The vectors are declared after the dialog and so are destroyed before it. Removing the
    // handlers here keeps a message sent during the dialog's destruction from writing to them.
    platform::RemoveMessageHandler(dlg.Page(kPagePlayer));
    platform::RemoveMessageHandler(dlg.Page(kPageSearch));
}

TEST_F(MainDlgBehaviour, CloseThenGoingSavesTheSettingsAndDropsTheStartupLanguage) {
    ASSERT_TRUE(platform::WriteProfileString(g_startupLangPath, "Lang", "StartupLang", "Spanish"));
    const int savedLanguage = g_language;
    // A value set by the test, so that finding it in the settings file shows the current language
    // was written.
    g_language = 4;
    {
        CMainDlg dlg;
        int closed = 0;
        dlg.SetClosedHandler([&closed] { ++closed; });
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        EXPECT_TRUE(dlg.close());
        EXPECT_EQ(closed, 1);
        EXPECT_FALSE(dlg.RestartRequested());
        EXPECT_FALSE(QFile::exists(g_settingsPath));  // saved when the dialog goes
    }
    // The default of -1 cannot be taken for the saved 4, so a missing file or key fails the check.
    EXPECT_EQ(platform::ReadProfileInt(g_settingsPath, "XML", "Language", -1), 4);
    EXPECT_FALSE(QFile::exists(g_startupLangPath));
    EXPECT_EQ(g_mainDlg, nullptr);
    g_language = savedLanguage;
}

// Workers that wait until they are told to stop, as a player waiting for its password does.
void* WaitForVideoStop(void* arg) {
    // The test hands StartWorkers an empty PlayThreadArg, so the run reached here has to be filled
    // in before the worker starts.
    PlayRun& run = *static_cast<PlayThreadArg*>(arg)->run;
    while (!run.videoStop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mypthread::threadexit();
    return nullptr;
}
void* WaitForAudioStop(void* arg) {
    PlayRun& run = *static_cast<PlayThreadArg*>(arg)->run;
    while (!run.audioStop) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    mypthread::threadexit();
    return nullptr;
}

TEST_F(MainDlgBehaviour, CloseStopsTheWorkersOfAllNinePanes) {
    ASSERT_TRUE(CreatePlayChannels());
    CMainDlg dlg;
    // The first, middle and last pane get workers while the others stay idle, so closing has to
    // cope with both kinds.
    for (int pane : {0, 4, 8}) {
        ASSERT_TRUE(g_playChannels[pane]->StartWorkers(PlayThreadArg{}, WaitForVideoStop,
                                                       WaitForAudioStop));
    }
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    const auto started = std::chrono::steady_clock::now();
    dlg.close();
    // The workers end only once their stop flags are set, so a close that waited without setting
    // them would never return. The limit covers all panes together.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(4));
    for (int pane = 0; pane < kPaneCount; ++pane) {
        SCOPED_TRACE(pane);
        EXPECT_FALSE(g_playChannels[pane]->HasVideoWorker());
        EXPECT_FALSE(g_playChannels[pane]->HasAudioWorker());
        // An idle pane must have a current run as well, and it must count as ended.
        EXPECT_TRUE(g_playChannels[pane]->CurrentRun()->Ended());
    }
}

TEST_F(MainDlgBehaviour, RestartClosesTheWindowAndIsRemembered) {
    CMainDlg dlg;
    int closed = 0;
    dlg.SetClosedHandler([&closed] { ++closed; });
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    // Called through the host interface, the same one that g_mainDlg offers.
    static_cast<CMainDlgHost&>(dlg).RestartPlayer();
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(dlg.isVisible());
    // This flag is what tells a restart from a plain close, which leaves it false.
    EXPECT_TRUE(dlg.RestartRequested());
}

TEST_F(MainDlgBehaviour, ASettingsSaveThatFailsIsTold) {
    // The folder "missing" is never created, so the settings file cannot be opened for writing.
    g_settingsPath = dir_.filePath("missing/Vevavuviz.dat");
    // The log is built before the dialog because the save happens, and fails, in the dialog's
    // destructor.
    PromptLog prompts;
    { CMainDlg dlg; }
    ASSERT_EQ(prompts.requests.size(), 1u);
    EXPECT_EQ(prompts.requests[0].icon, platform::PromptIcon::Warning);
    EXPECT_TRUE(prompts.requests[0].text.endsWith("\n" + g_settingsPath));
}

TEST_F(MainDlgBehaviour, RecorderDrivesThroughTheHost) {
    // The card has the QUOBDVR folder and two empty index files, which is enough for it to be
    // listed.
    const QString disk = dir_.filePath("card");
    ASSERT_TRUE(QDir().mkpath(disk + "/QUOBDVR"));
    for (const char* name : {"/INDEX00.bin", "/INDEX01.bin"}) {
        QFile file(disk + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    ::setenv("KORVANE_RECORDER_ROOTS", disk.toLocal8Bit().constData(), 1);
    CMainDlg dlg;
    CMainDlgHost* host = g_mainDlg;
    ASSERT_EQ(host, &dlg);
    EXPECT_TRUE(host->RecorderDrives().empty());  // found when a page asks
    host->DetectRecorderDrives();
    std::vector<RecorderDrive> drives = host->RecorderDrives();
    ASSERT_FALSE(drives.empty());
    // Only the last entry is compared, so other drives found on the machine do not disturb the
    // test.
    EXPECT_EQ(drives.back().drive.root, disk);
    EXPECT_TRUE(host->GetDriveListText().contains(disk + "\t"));
    EXPECT_TRUE(host->FileExists(disk + "/QUOBDVR"));
    EXPECT_FALSE(host->FileExists(disk + "/missing"));

    // The index files stay; losing the folder alone must take the card off the list at the next
    // detection.
    ASSERT_TRUE(QDir(disk + "/QUOBDVR").removeRecursively());
    host->DetectRecorderDrives();
    for (const RecorderDrive& drive : host->RecorderDrives()) EXPECT_NE(drive.drive.root, disk);
    ::unsetenv("KORVANE_RECORDER_ROOTS");
}

TEST_F(MainDlgBehaviour, AboutFromTheContextMenuAndF1) {
    CMainDlg dlg;
    dlg.show();
    dlg.activateWindow();
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return QGuiApplication::focusWindow() == dlg.windowHandle(); }));
    PromptLog prompts;
    ASSERT_EQ(dlg.contextMenuPolicy(), Qt::ActionsContextMenu);
    ASSERT_EQ(dlg.actions().size(), 1);
    EXPECT_EQ(dlg.actions()[0]->text(), GetLangText("T_Title") + "(&A)...");  // in the language
    int shown = 0;
    // Each opening: the about dialog's texts, then its OK button ends it.
    auto answerAbout = [&] {
        // The check is queued before the dialog opens and runs inside the dialog's own event loop.
        // Opening it blocks the caller, so code placed after the trigger would come too late to
        // press OK.
        QTimer::singleShot(0, [&] {
            auto* about = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(about, nullptr);
            EXPECT_EQ(about->windowTitle(), GetLangText("T_Title"));
            EXPECT_EQ(qobject_cast<QLabel*>(Child(*about, 1130))->text(),
                      GetLangText("Static_About1"));
            EXPECT_EQ(qobject_cast<QLabel*>(Child(*about, 1047))->text(),
                      GetLangText("BtCopyRight"));
            EXPECT_FALSE(qobject_cast<QLabel*>(Child(*about, 1202))->pixmap().isNull());
            auto* ok = qobject_cast<QPushButton*>(Child(*about, 1));
            EXPECT_EQ(ok->text(), GetLangText("BtOK"));
            ++shown;
            QTest::mouseClick(ok, Qt::LeftButton);
        });
    };
    answerAbout();
    dlg.actions()[0]->trigger();
    // The count is already right when trigger() returns, since that happens only after the about
    // dialog has been ended.
    EXPECT_EQ(shown, 1);
    answerAbout();
    // The key goes to the native window, not to a chosen widget, so it takes the route of a real
    // key press.
    QTest::keyClick(dlg.windowHandle(), Qt::Key_F1);
    EXPECT_EQ(shown, 2);
    EXPECT_TRUE(prompts.requests.empty());
}

}  // namespace
