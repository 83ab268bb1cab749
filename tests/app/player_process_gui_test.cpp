/*
 * Starts the real player in temporary program folders and judges it from outside: by its windows
 * on the X server, its exit code and the files it leaves. Files and the instance name must be
 * ready before a PlayerProcess is made, because its constructor starts the program at once. The
 * language setting is read back after the process has ended, while the second-start test compares
 * file states recorded with the first player still running.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <QWidget>

#include "app/single_instance.h"
#include "platform/profile_ini.h"
#include "tests/app/player_process.h"

namespace {

using namespace player_test;

constexpr int kExitMs = 20000;

void WriteSettingsLanguage(const PlayerFolder& folder, int language) {
    ASSERT_TRUE(platform::WriteProfileString(folder.File("Vevavuviz.dat"), "XML", "Language",
                                             QString::number(language)));
}

void WriteStartupLanguage(const PlayerFolder& folder, const QString& value) {
    ASSERT_TRUE(
        platform::WriteProfileString(folder.File("StartupLang.ini"), "Lang", "StartupLang", value));
}

// Closes the player by its close box and waits for its end.
void CloseAndWait(XServer& x, PlayerProcess& player, xcb_window_t window) {
    x.Close(window);
    // Exit status and code mean something only after the process has ended, so a timeout returns
    // here and the PlayerProcess destructor kills the player.
    ASSERT_TRUE(player.WaitForExit(kExitMs));
    EXPECT_FALSE(player.Crashed());
    EXPECT_EQ(player.ExitCode(), 0);
}

TEST(PlayerProcess, ASecondStartRaisesTheFirstAndEndsLeavingTheSettingsFiles) {
    PlayerFolder folder;
    ASSERT_TRUE(folder.Ready());
    WriteSettingsLanguage(folder, 1);
    WriteStartupLanguage(folder, "English");
    const QString instance = InstanceName("second");
    XServer x;
    PlayerProcess first(folder, instance, 768);
    std::optional<xcb_window_t> window = first.WaitForWindow(x);
    ASSERT_TRUE(window);

    QWidget cover;  // another program's window over the player
    cover.setGeometry(0, 0, 900, 800);
    cover.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover));
    cover.raise();
    const xcb_window_t coverWindow = static_cast<xcb_window_t>(cover.winId());
    // Raising is a request that takes effect later. Without this wait the last stacking check
    // could pass because the cover had not come up yet, not because the second start raised the
    // player.
    ASSERT_TRUE(WaitUntil([&] { return x.StackIndex(coverWindow) > x.StackIndex(*window); }, 5000));

    // Recorded before the second start. FileState compares the change time too, so rewriting a
    // file with the same bytes also counts as touching it.
    const FileState settings = FileState::Of(folder.File("Vevavuviz.dat"));
    const FileState startup = FileState::Of(folder.File("StartupLang.ini"));
    PlayerProcess second(folder, instance, 768);
    bool secondShowed = false;
    ASSERT_TRUE(second.WaitForExit(kExitMs, &x, &secondShowed));
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_FALSE(secondShowed);
    EXPECT_TRUE(FileState::Of(folder.File("Vevavuviz.dat")) == settings);
    EXPECT_TRUE(FileState::Of(folder.File("StartupLang.ini")) == startup);
    EXPECT_TRUE(WaitUntil([&] { return x.StackIndex(*window) > x.StackIndex(coverWindow); }, 5000));

    CloseAndWait(x, first, *window);
    EXPECT_FALSE(QFile::exists(folder.File("StartupLang.ini")));
}

TEST(PlayerProcess, ANameLeftByAPlayerThatDiedStillLetsThePlayerStart) {
    PlayerFolder folder;
    ASSERT_TRUE(folder.Ready());
    const QString instance = InstanceName("stale");
    const QString socketPath = QDir::temp().filePath(CSingleInstance::ServerName(instance));
    {
        int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray bytes = QFile::encodeName(socketPath);
        std::memcpy(address.sun_path, bytes.constData(), bytes.size());
        // bind() creates the socket file and closing the descriptor does not remove it. As nothing
        // ever listened on it, the name exists but a connection to it is refused.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        ::close(fd);
    }
    XServer x;
    PlayerProcess player(folder, instance, 720);
    std::optional<xcb_window_t> window = player.WaitForWindow(x);
    ASSERT_TRUE(window);
    CloseAndWait(x, player, *window);
    EXPECT_FALSE(QFile::exists(socketPath));
}

TEST(PlayerProcess, TheStartupLanguageRunsOnceAndIsKept) {
    struct Case {
        const char* startup;
        int stored;
        int language;
        const char* title;
    };
    // In the Spanish case the settings hold 1 at first and must read 4 after the run. Both cases
    // store a number other than the expected one, so a player that ignores the startup file fails.
    const Case cases[] = {
        {"Russian", 0, 1, "Korvane Player"},
        {"Spanish", 1, 4, "Reproductor Korvane"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.startup);
        PlayerFolder folder;
        ASSERT_TRUE(folder.Ready());
        WriteSettingsLanguage(folder, c.stored);
        WriteStartupLanguage(folder, c.startup);
        XServer x;
        PlayerProcess player(folder, InstanceName(c.startup), 1080);
        std::optional<xcb_window_t> window = player.WaitForWindow(x);
        ASSERT_TRUE(window);
        EXPECT_EQ(x.Title(*window), c.title);
        CloseAndWait(x, player, *window);
        // The default of -1 is no expected language, so a missing key fails too.
        EXPECT_EQ(platform::ReadProfileInt(folder.File("Vevavuviz.dat"), "XML", "Language", -1),
                  c.language);
        EXPECT_FALSE(QFile::exists(folder.File("StartupLang.ini")));
    }
}

TEST(PlayerProcess, AMissingSkinGivesOneErrorBoxAndNoWindow) {
    PlayerFolder folder(false);
    ASSERT_TRUE(folder.Ready());
    const QString script = folder.File("answers.txt");
    const QString log = folder.File("prompts.log");
    QFile(script).open(QIODevice::WriteOnly);  // no answers: the box is closed
    XServer x;
    PlayerProcess player(folder, InstanceName("skin"), 768, PromptEnvironment(script, log));
    bool showed = false;
    ASSERT_TRUE(player.WaitForExit(kExitMs, &x, &showed));
    EXPECT_FALSE(showed);
    EXPECT_EQ(player.ExitCode(), 1);
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    // "a\n" splits into "a" and an empty piece, which makes 2; a second message would make 3.
    ASSERT_EQ(lines.size(), 2);  // one line and its end
    const QList<QByteArray> fields = lines[0].split('\t');
    ASSERT_GE(fields.size(), 4);
    EXPECT_EQ(fields[0], "message");
    EXPECT_EQ(QString::fromUtf8(fields[2]), folder.File("Styles/zune.dat"));
    EXPECT_TRUE(fields[3].endsWith("/error"));
    EXPECT_FALSE(QFile::exists(folder.File("Vevavuviz.dat")));
}

}  // namespace
