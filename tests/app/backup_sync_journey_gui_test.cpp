// A back-up of all rows in the real korvane-player process, traced by the system: each
// output's data is synced before its rename, its folder after, and only then is "saved"
// told; a temporary that no writer holds is removed (its name gives the test's own, live,
// process), and the folder holds the outputs alone.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QFile>
#include <fstream>

#include "browse/search/search_dlg.h"
#include "platform/profile_ini.h"
#include "tests/app/journey_disk.h"
#include "tests/app/output_trace.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"

using namespace player_test;
namespace fs = std::filesystem;

namespace {

// Milliseconds that each wait below may take before its assertion fails.
constexpr int kPatience = 20000;

// The process's tracer, 0 while none is attached.
int TracerOf(qint64 pid) {
    // Opened afresh on each call, so a polling caller sees the tracer come and go. For a process
    // that has ended the file does not open, the loop reads nothing and the answer is 0.
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The number starts after the 10 characters of "TracerPid:", and atoi skips the tab before it:
    // "TracerPid:\t4321" gives 4321.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("TracerPid:", 0) == 0) return std::atoi(line.c_str() + 10);
    return 0;
}

}  // namespace

TEST(BackupSyncJourney, EachOutputIsOnTheDiskBeforeSavedIsTold) {
    if (std::system("strace -V > /dev/null 2>&1") != 0) GTEST_SKIP() << "no strace";
    PlayerFolder folder;
    ASSERT_TRUE(folder.ReadyForChannels(2));
    fixtures::TempFolder base;
    const std::string disk = base.File("disk"), out = base.File("out");
    for (const std::string& f : {disk, out}) fs::create_directories(f);
    fixtures::RecorderDiskSpec spec;
    const std::uint32_t now = RecorderNow();
    // Channel 1 starts at now - 3590 and channel 2 at now - 3580, each 2 seconds long, so the two
    // rows never overlap in time.
    for (std::uint8_t channel = 1; channel <= 2; ++channel)
        spec.recordings.push_back(
            CounterRecording(channel - 1, channel, now - 3600 + 10 * channel, 2, 0, 176, 144));
    fixtures::WriteRecorderDisk(disk, spec);
    const std::string stale = out + "/.J1_CH01.qbv." + std::to_string(getpid()) + ".0.part";
    // The unnamed stream closes at the end of this statement, so no writer holds the file by the
    // time the player starts.
    std::ofstream(stale) << "left by a power cut";
    ASSERT_TRUE(platform::WriteProfileString(folder.File("Vevavuviz.dat"), "XML", "BrowsePath",
                                             QString::fromStdString(out)));
    const QString script = folder.File("answers.txt");
    const QString log = folder.File("prompts.log");
    ASSERT_TRUE(AppendAnswer(script, "yes"));  // back up the selected rows

    const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
    XServer x;
    Screen screen;
    PlayerProcess player(folder, InstanceName("backup-sync"), 1080,
                         PromptEnvironment(script, log)
                             << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(disk)
                             << "SDL_AUDIODRIVER=dummy");
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    ASSERT_TRUE(found.has_value());
    const xcb_window_t window = *found;
    ASSERT_TRUE(WaitUntil([&] { return screen.LitPixels(window, list) > 1000; }, kPatience));

    const std::string trace = base.File("trace");
    // The child keeps its process id through execlp, which is why the wait below can compare it
    // with the player's TracerPid.
    const pid_t tracer = fork();
    if (tracer == 0) {
        const std::string pid = std::to_string(player.Pid());
        // The fsync calls show only a descriptor number, so openat is traced as well to give the
        // paths, the prompt log's among them.
        execlp("strace", "strace", "-f", "-qq", "-s", "4096", "-e",
               "trace=fsync,fdatasync,rename,renameat,renameat2,openat", "-o", trace.c_str(),
               "-p", pid.c_str(), static_cast<char*>(nullptr));
        // Reached only when strace could not be started; without it the child would run on through
        // the test as a second copy.
        _exit(127);
    }
    // No click before the tracer is attached, or the calls of the back-up could be missing from
    // the trace.
    ASSERT_TRUE(WaitUntil([&] { return TracerOf(player.Pid()) == tracer; }, kPatience));

    auto click = [&](const QPoint& at) { return ClickAndRest(window, at); };
    auto lines = [&] { return TextLines(screen.Grab(window), list.adjusted(2, 2, -2, -2)); };
    // What the list draws without rows is counted first, so two rows show as two lines more.
    const int emptyLines = lines();
    ASSERT_TRUE(click(PageControlAt<CSearchDlg>(CSearchDlg::kIdSearch)));
    ASSERT_TRUE(WaitUntil([&] { return lines() == emptyLines + 2; }, kPatience));
    ASSERT_TRUE(click(QPoint(list.left() + 200, list.top() + 32)));
    ASSERT_TRUE(Keys({"ctrl+a"}));
    ASSERT_TRUE(click(PageControlAt<CSearchDlg>(CSearchDlg::kIdBackup)));
    // The first log line is the question answered with "yes", the second the message at the end of
    // the back-up.
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() >= 2; }, kPatience))
        << LogLines(log).join('\n').toStdString();
    kill(tracer, SIGINT);  // detaches, the trace written
    // The trace is read only after strace has ended, so that its last lines are in the file.
    waitpid(tracer, nullptr, 0);
    screen.Save(window, "backup-sync-saved");

    std::vector<std::string> names;
    // The iterator yields names with a leading dot too, so a stale temporary left behind would
    // make three.
    for (const auto& e : fs::directory_iterator(out)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    ASSERT_EQ(names.size(), 2u) << "the stale temporary is gone, the two outputs are there";
    for (const std::string& name : names) EXPECT_EQ(name.rfind("J1_CH0", 0), 0u) << name;

    const std::vector<std::string> calls = output_trace::TraceLines(trace);
    const auto outputs = output_trace::TracedOutputs(calls, out);
    ASSERT_EQ(outputs.size(), 2u);
    // The message is told through the prompt layer, which writes its log as it shows it.
    const std::size_t told = output_trace::LastLineWith(calls, log.toStdString());
    ASSERT_NE(told, output_trace::kNone);
    for (const auto& output : outputs) {
        EXPECT_TRUE(output.InOrder()) << output.target;
        // Both are positions in the same list of calls, so the smaller one happened earlier.
        EXPECT_LT(output.folderSynced, told) << output.target;
        EXPECT_EQ(std::count(names.begin(), names.end(), fs::path(output.target).filename()), 1)
            << output.target;
    }
}
