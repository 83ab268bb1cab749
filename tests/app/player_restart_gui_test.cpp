// The channel-mode restart run for real: the application object in this process closes, and
// the program it starts again is the real player in a program folder of its own. The user
// asks for it in the settings dialog. Runs alone in
// its program, since the application's loop ends the window messages for good.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocalSocket>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "app/main_dlg.h"
#include "app/player_app.h"
#include "app/single_instance.h"
#include "platform/profile_ini.h"
#include "platform/user_prompts.h"
#include "shell/dialogs/setting_dlg.h"
#include "shell/main_host.h"
#include "shell/settings.h"
#include "tests/app/player_process.h"

namespace {

using namespace player_test;

TEST(PlayerRestart, AStartThatFailsIsTold) {
    std::vector<platform::PromptRequest> prompts;
    platform::SetPromptResponder([&prompts](const platform::PromptRequest& request) {
        prompts.push_back(request);
        return platform::PromptReply{platform::kAnswerOk, {}};
    });
    EXPECT_FALSE(StartNewPlayer("/nonexistent/korvane-player"));
    platform::SetPromptResponder({});
    ASSERT_EQ(prompts.size(), 1u);
    EXPECT_EQ(prompts[0].icon, platform::PromptIcon::Warning);
    EXPECT_TRUE(prompts[0].text.endsWith("\n/nonexistent/korvane-player"));
}

TEST(PlayerRestart, TheNewPlayerStartsAloneWithTheNewModeOnDisk) {
    PlayerFolder folder;
    ASSERT_TRUE(folder.Ready());
    ASSERT_TRUE(platform::WriteProfileString(folder.File("Vevavuviz.dat"), "XML", "PlayMode", "0"));
    const QString instance = InstanceName("restart");
    qputenv("KORVANE_INSTANCE_NAME", instance.toUtf8());  // the new player inherits them
    qputenv("KORVANE_SCREEN_HEIGHT", "768");
    qputenv("ASAN_OPTIONS", "detect_leaks=0");

    PlayerStartOptions options{folder.Path(), folder.Exe(), instance};
    CPlayerApp app(options);
    bool asked = false;
    const QString typed = folder.File("typed-backups");
    platform::SetPromptResponder([](const platform::PromptRequest& request) {
        return platform::PromptReply{request.buttons == platform::PromptButtons::YesNo
                                         ? platform::kAnswerYes
                                         : platform::kAnswerOk,
                                     {}};
    });
    // The user opens Settings, types a folder, chooses .avi and eight windows, answers yes.
    QTimer::singleShot(500, [&] {
        auto* main = dynamic_cast<CMainDlg*>(g_mainDlg);
        ASSERT_NE(main, nullptr);
        QTimer::singleShot(0, [&] {
            auto* dlg = qobject_cast<CSettingDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            dlg->findChild<QLineEdit*>("1061")->setText(typed);
            dlg->findChild<QComboBox*>("1076")->setCurrentIndex(1);
            QTest::mouseClick(dlg->findChild<QCheckBox*>("1122"), Qt::LeftButton);
            asked = true;
        });
        QTest::mouseClick(main->Page(kPageSearch)->findChild<QPushButton*>("1059"), Qt::LeftButton);
    });
    app.InitInstance();
    platform::SetPromptResponder({});
    ASSERT_TRUE(asked);
    const QString settings = folder.File("Vevavuviz.dat");
    EXPECT_EQ(platform::ReadProfileInt(settings, "XML", "PlayMode", -1), 1);
    EXPECT_EQ(platform::ReadProfileInt(settings, "XML", "MaxChnNum", -1), 8);
    EXPECT_EQ(platform::ReadProfileInt(settings, "XML", "Format", -1), 1);
    EXPECT_EQ(platform::ReadProfileString(settings, "XML", "BrowsePath", {}, 520), typed);
    EXPECT_TRUE(QFileInfo(typed).isDir());

    // Exactly one new player, with its window and the instance name.
    XServer x;
    std::vector<qint64> players;
    std::vector<xcb_window_t> windows;
    ASSERT_TRUE(WaitUntil(
        [&] {
            players = ProcessesOf(folder.Exe());
            windows = players.size() == 1 ? x.WindowsOf(players[0]) : windows;
            return players.size() == 1 && !windows.empty();
        },
        20000));
    QTest::qWait(1000);  // that no second player comes is looked at over a second
    EXPECT_EQ(ProcessesOf(folder.Exe()).size(), 1u);
    QLocalSocket asker;
    asker.connectToServer(CSingleInstance::ServerName(instance));
    EXPECT_TRUE(asker.waitForConnected(2000));
    asker.abort();

    x.Close(windows.front());
    const bool ended = WaitUntil([&] { return ProcessesOf(folder.Exe()).empty(); }, 20000);
    EXPECT_TRUE(ended);
    if (!ended) ::kill(static_cast<pid_t>(players[0]), SIGKILL);
    EXPECT_EQ(platform::ReadProfileInt(folder.File("Vevavuviz.dat"), "XML", "PlayMode", -1), 1);
}

}  // namespace
