// ctest: realtime
// SIGINT, SIGTERM and SIGHUP sent to the real korvane-player close it as its close box does,
// whatever it is doing: idle on the search page, one recording playing by file with its sound,
// eight panes playing by time, a back-up by time under way, a message box or a save dialog
// open. Each row starts a player of its own, brings it into its state through the page's
// buttons, sends the signal and then looks at what the close left: exit code 0 within 6 s, the
// settings file written, the instance name given back, and for the back-up no half-written
// output.
#include <signal.h>
#include <xcb/xcb.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <cstdio>

#include "app/single_instance.h"
#include "browse/search/search_dlg.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"

using namespace player_test;

namespace {

constexpr int kPatience = kLoadedPatienceMs;
// The close a signal asks for, workers stopped and settings written, ends within this.
constexpr int kCloseMs = 6000;
constexpr int kChannels = 8;
constexpr int kSeconds = 30;

enum class State { Idle, PlayingFile, PlayingByTime, BackingUp, MessageBoxOpen, SaveDialogOpen };

struct Row {
    const char* name;
    State state;
    int signal;
};

class QuitSignalJourney : public ::testing::Test {
  protected:
    void SetUp() override {
        fixtures::RecorderDiskSpec spec;
        spec.nrFiles = kChannels;
        const std::uint32_t start = RecorderNow() - 60 - kSeconds;
        for (int c = 1; c <= kChannels; ++c)
            spec.recordings.push_back(CounterRecording(c - 1, static_cast<std::uint8_t>(c), start,
                                                       kSeconds, 0, 176, 144));
        fixtures::WriteRecorderDisk(disk_.path(), spec);
    }

    // Brings a player into the row's state, signals it and checks how it ended; the ms from
    // the signal to its end, -1 when it did not end.
    qint64 Run(const Row& row);

    fixtures::TempFolder disk_;
};

qint64 QuitSignalJourney::Run(const Row& row) {
    PlayerFolder folder;
    if (!folder.ReadyForChannels(kChannels)) {
        ADD_FAILURE() << "no program folder";
        return -1;
    }
    const QString settings = folder.File("Vevavuviz.dat");
    // The back-up writes AVI files, the slower kind, so that the signal finds it under way.
    if (row.state == State::BackingUp) {
        EXPECT_TRUE(platform::WriteProfileString(settings, "XML", "Format", "1"));
    }
    const QString script = folder.File("answers.txt");
    const QString log = folder.File("prompts.log");
    QStringList environment = {"KORVANE_RECORDER_ROOTS=" + QString::fromStdString(disk_.path()),
                               "SDL_AUDIODRIVER=dummy"};
    // The message box and the save dialog are real ones; the other rows answer every prompt
    // from the script.
    const bool realPrompts =
        row.state == State::MessageBoxOpen || row.state == State::SaveDialogOpen;
    if (!realPrompts) {
        environment << PromptEnvironment(script, log);
        if (row.state == State::BackingUp) {
            EXPECT_TRUE(AppendAnswer(script, "yes"));
        }
    }
    const QString instance = InstanceName(row.name);
    XServer x;
    Screen screen;
    PlayerProcess player(folder, instance, 1080, environment);
    const std::optional<xcb_window_t> found = player.WaitForWindow(x, kPatience);
    if (!found) {
        ADD_FAILURE() << "no window";
        return -1;
    }
    const xcb_window_t window = *found;
    const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
    EXPECT_TRUE(WaitUntil([&] { return screen.LitPixels(window, list) > 1000; }, kPatience));
    auto click = [&](const QPoint& at) { return ClickAndRest(window, at); };
    auto search = [&] {
        const QImage empty = screen.Grab(window, list);
        return click(PageControlAt<CSearchDlg>(CSearchDlg::kIdSearch)) &&
               WaitUntil([&] { return DifferentPixels(screen.Grab(window, list), empty) > 2000; },
                         kPatience);
    };
    // A second window of the player's own: a dialog over the main window.
    auto dialogShown = [&] {
        return WaitUntil([&] { return x.WindowsOf(player.Pid()).size() > 1; }, kPatience);
    };

    auto selectFirstRow = [&] {
        const QImage unselected = screen.Grab(window, list);
        return click(QPoint(list.left() + 200, list.top() + 32)) &&
               WaitUntil(
                   [&] { return DifferentPixels(screen.Grab(window, list), unselected) > 500; },
                   kPatience);
    };

    switch (row.state) {
        case State::Idle:
            break;
        case State::PlayingFile: {
            EXPECT_TRUE(search());
            EXPECT_TRUE(selectFirstRow());
            EXPECT_TRUE(click(PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByFile)));
            EXPECT_TRUE(WaitUntil(
                [&] { return ReadCounter(screen.Grab(window, VideoIn(screen.Size(window)))) > 0; },
                kPatience))
                << "the recording plays";
            break;
        }
        case State::PlayingByTime: {
            EXPECT_TRUE(search());
            EXPECT_TRUE(click(PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime)));
            EXPECT_TRUE(WaitUntil(
                [&] {
                    const std::vector<int> shown =
                        ReadPaneCounters(screen.Grab(window, VideoIn(screen.Size(window))), 3);
                    return std::count_if(shown.begin(), shown.end(), [](int n) { return n > 0; }) ==
                           kChannels;
                },
                kPatience))
                << "eight panes play";
            break;
        }
        case State::BackingUp:
            EXPECT_TRUE(search());
            EXPECT_TRUE(click(PageControlAt<CSearchDlg>(CSearchDlg::kIdBackupByTime)));
            EXPECT_TRUE(dialogShown()) << "the progress dialog";
            break;
        case State::MessageBoxOpen:
            // Back-up with nothing listed: the box that says so stays until it is answered.
            EXPECT_TRUE(click(PageControlAt<CSearchDlg>(CSearchDlg::kIdBackup)));
            EXPECT_TRUE(dialogShown()) << "the message box";
            break;
        case State::SaveDialogOpen:
            // Back-up of one row: the export's save dialog.
            EXPECT_TRUE(search());
            EXPECT_TRUE(selectFirstRow());
            EXPECT_TRUE(click(PageControlAt<CSearchDlg>(CSearchDlg::kIdBackup)));
            EXPECT_TRUE(dialogShown()) << "the save dialog";
            break;
    }
    screen.Save(window, QStringLiteral("quit-signal-%1").arg(row.name));

    QElapsedTimer closing;
    closing.start();
    EXPECT_EQ(::kill(static_cast<pid_t>(player.Pid()), row.signal), 0);
    if (!player.WaitForExit(kPatience)) {
        ADD_FAILURE() << "still running " << kPatience << " ms after the signal";
        return -1;
    }
    const qint64 ms = closing.elapsed();
    EXPECT_FALSE(player.Crashed()) << "ended by the signal itself";
    EXPECT_EQ(player.ExitCode(), 0);
    EXPECT_LT(ms, kCloseMs);
    // The close saved the settings (the folder held only the channel count before) and gave
    // the instance name back.
    EXPECT_EQ(platform::ReadProfileString(settings, "XML", "BrowsePath", QString(), 1024),
              folder.File("BackUpFile"));
    EXPECT_FALSE(QFileInfo::exists(CSingleInstance::ServerName(instance)));
    if (row.state == State::BackingUp) {
        // Cancelled as its Cancel cancels it: the AVI being written kept as far as it got or
        // removed, never a hidden temporary, and no "finished" message.
        const QStringList left =
            QDir(folder.File("BackUpFile")).entryList(QDir::Files | QDir::Hidden);
        for (const QString& name : left) EXPECT_TRUE(name.endsWith(".avi")) << name.toStdString();
        EXPECT_LT(left.size(), kChannels) << "the back-up went on to its end";
        const QString prompts = LogLines(log).join('\n');
        for (int language = 0; language < 5; ++language)
            EXPECT_FALSE(prompts.contains(platform::ReadProfileString(
                BuildBinDir() + "/Language.ini", QStringLiteral("Lang%1").arg(language),
                "MessageFileComplete", QString(), 512)))
                << prompts.toStdString();
    }
    return ms;
}

TEST_F(QuitSignalJourney, EachSignalClosesThePlayerAsItsCloseBoxDoesWhateverRuns) {
    const Row rows[] = {
        {"idle", State::Idle, SIGINT},
        {"playing-file", State::PlayingFile, SIGTERM},
        {"playing-by-time", State::PlayingByTime, SIGHUP},
        {"backing-up", State::BackingUp, SIGTERM},
        {"message-box", State::MessageBoxOpen, SIGINT},
        {"save-dialog", State::SaveDialogOpen, SIGHUP},
    };
    QStringList table;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const qint64 ms = Run(row);
        table << QStringLiteral("%1 %2: %3 ms").arg(row.name).arg(strsignal(row.signal)).arg(ms);
    }
    std::printf("signal to exit:\n  %s\n", qPrintable(table.join("\n  ")));
}

}  // namespace
