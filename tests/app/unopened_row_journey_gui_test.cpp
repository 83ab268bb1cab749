// A recorder disk whose listed recording file holds no recording any more, in the real
// korvane-player: the search lists its row, Play by file tells once that the file cannot be
// read, with its name, and the play button is there; nothing plays and nothing more is told.
#include <QFile>
#include <cstdio>
#include <filesystem>

#include "browse/search/search_dlg.h"
#include "shell/lang_text.h"
#include "shell/settings.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"

using namespace player_test;
namespace fs = std::filesystem;

namespace {

constexpr int kPatience = 20000;

TEST(UnopenedRowJourney, PlayByFileOfARowWhoseFileIsNoRecordingTellsItOnce) {
    PlayerFolder folder;
    ASSERT_TRUE(folder.Ready());
    folder.AddButtonImages();
    fixtures::TempFolder disk;
    fixtures::RecorderDiskSpec spec;
    spec.recordings.push_back(CounterRecording(0, 1, RecorderNow() - 3600, 20, 0, 176, 144));
    fixtures::WriteRecorderDisk(disk.path(), spec);
    std::string recording;
    for (const auto& e : fs::recursive_directory_iterator(disk.path()))
        if (e.path().filename() == "zeb00000.qbv") recording = e.path().string();
    ASSERT_FALSE(recording.empty());
    {
        QFile f(QString::fromStdString(recording));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(QByteArray(64 * 1024, 'Z')), 64 * 1024);
    }
    const QString log = folder.File("prompts.log");
    XServer x;
    Screen screen;
    PlayerProcess player(folder, InstanceName("unopened-row"), 1080,
                         PromptEnvironment(folder.File("answers.txt"), log)
                             << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(disk.path())
                             << "SDL_AUDIODRIVER=dummy");
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    ASSERT_TRUE(found.has_value());
    const xcb_window_t window = *found;
    auto control = [&](int id) { return PageControlIn<CSearchDlg>(screen.Size(window), id); };
    auto list = [&] { return control(CSearchDlg::kIdList); };
    ASSERT_TRUE(WaitUntil([&] { return screen.LitPixels(window, list()) > 1000; }, kPatience));
    auto lines = [&] { return TextLines(screen.Grab(window), list().adjusted(2, 2, -2, -2)); };
    // How the play button looks with nothing playing.
    auto playButton = [&] { return screen.Grab(window, ControlIn(screen.Size(window), kIdPlay)); };
    ASSERT_TRUE(ShowPage(screen, window, kPagePlayer, kPatience));
    const QImage playLook = playButton();
    ASSERT_TRUE(ShowPage(screen, window, kPageSearch, kPatience));
    const int emptyLines = lines();
    ASSERT_TRUE(ClickAndRest(window, control(CSearchDlg::kIdSearch).center()));
    ASSERT_TRUE(WaitUntil([&] { return lines() == emptyLines + 1; }, kPatience)) << lines();
    ASSERT_TRUE(ClickAndRest(window, list().topLeft() + QPoint(200, 32)));
    ASSERT_TRUE(ClickAndRest(window, control(CSearchDlg::kIdPlayByFile).center()));
    ASSERT_TRUE(WaitUntil([&] { return !LogLines(log).isEmpty(); }, kPatience));
    QTest::qWait(1500);  // anything told after it would be logged by now
    screen.Save(window, "unopened-row-told");
    const QStringList prompts = LogLines(log);
    ASSERT_EQ(prompts.size(), 1) << prompts.join('\n').toStdString();
    const QStringList fields = prompts[0].split(u'\t');
    ASSERT_GE(fields.size(), 3);
    const QString told = fields[2];
    std::printf("told: %s\n", told.toUtf8().constData());
    EXPECT_EQ(fields[0], "message");
    EXPECT_TRUE(told.startsWith(QString::fromStdString(recording) + ": ")) << told.toStdString();
    bool why = false;
    g_languageIniPath = folder.File("Language.ini");
    for (int language = 0; language < 5; ++language) {
        g_language = language;
        why |= told.contains(": " + GetLangText("MessageBackupWhySource"));
    }
    EXPECT_TRUE(why) << told.toStdString();
    // Play by file brought the player page: the play button stands, the pane shows nothing.
    EXPECT_LT(ReadCounter(screen.Grab(window, VideoIn(screen.Size(window)))), 0) << "nothing plays";
    EXPECT_EQ(DifferentPixels(playButton(), playLook), 0) << "the play button is back";
}

}  // namespace
