// ctest: realtime
// A recorder folder named in KORVANE_RECORDER_ROOTS that is a bind mount, in the real
// korvane-player process: pulled while it plays (lazily unmounted, the files the player holds
// cut where it was reading, as a pulled card leaves them), by file and by time; Stop is
// answered at once; the loss is told once, with its reason; brought back, a search lists its
// recordings again and they play. The mounts are made in a mount namespace of the test's own,
// which the player inherits.
#include <QDir>
#include <QElapsedTimer>
#include <fstream>

#include "browse/search/search_dlg.h"
#include "platform/profile_ini.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/fixtures/test_mounts.h"

using namespace player_test;
namespace fs = std::filesystem;

namespace {

constexpr int kPatience = 20000;
constexpr int kSearchPage = 0;
constexpr int kPlayerPage = 1;
// Stop waits a bounded time for workers stuck in a read of a vanished disk.
constexpr qint64 kStopAnswerMs = 5500;

// Two channels recorded side by side, long enough to be pulled while they play.
fixtures::RecorderDiskSpec SideBySide(std::uint32_t start) {
    fixtures::RecorderDiskSpec spec;
    for (std::uint8_t channel = 1; channel <= 2; ++channel)
        spec.recordings.push_back(CounterRecording(channel - 1u, channel, start, 40, 0, 176, 144));
    return spec;
}

// Where process `pid` reads each file under `folder` that it holds open (the lowest offset of
// its descriptors on it), by file name.
std::map<std::string, qint64> ReadPositions(qint64 pid, const std::string& folder) {
    std::map<std::string, qint64> at;
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fds, ec)) {
        const fs::path target = fs::read_symlink(e.path(), ec);
        if (ec || target.parent_path() != fs::path(folder)) continue;
        std::ifstream info("/proc/" + std::to_string(pid) + "/fdinfo/" +
                           e.path().filename().string());
        std::string key;
        qint64 pos = -1;
        while (info >> key)
            if (key == "pos:" && info >> pos) break;
        if (pos < 0) continue;
        const std::string name = target.filename().string();
        auto [slot, added] = at.emplace(name, pos);
        if (!added) slot->second = std::min(slot->second, pos);
    }
    return at;
}

struct Journey {
    bool byTime = false;
    std::string disk;      // the bind mount's folder
    QStringList prompts;   // every prompt, in order
    qint64 stopMs = -1;    // from the Stop click to the next click being taken
    int rowsBack = -1;     // rows listed by the search once the disk is back
    int counterBack = -1;  // the counter shown by the play after that
};

void PulledAndBack(Journey* journey) {
    PlayerFolder folder;
    ASSERT_TRUE(folder.Ready());
    folder.AddButtonImages();
    fixtures::TempFolder base;
    fixtures::TestMounts mounts;  // undone before the folder is removed
    if (!mounts.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    const std::string store = base.File("store"), disk = base.File("disk");
    fs::create_directories(store);
    fs::create_directories(disk);
    journey->disk = disk;
    fixtures::WriteRecorderDisk(store, SideBySide(RecorderNow() - 3600));
    const std::map<std::string, QByteArray> whole = DiskBytes(store);
    if (!mounts.Bind(store, disk)) GTEST_SKIP() << "the system refuses the bind mount";
    ASSERT_TRUE(platform::WriteProfileString(folder.File("Vevavuviz.dat"), "XML", "Language", "1"));
    const QString log = folder.File("prompts.log");

    XServer x;
    Screen screen;
    PlayerProcess player(folder, InstanceName("disk-return"), 1080,
                         PromptEnvironment(folder.File("answers.txt"), log)
                             << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(disk)
                             << "SDL_AUDIODRIVER=dummy");
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    ASSERT_TRUE(found.has_value());
    const xcb_window_t window = *found;
    auto control = [&](int id) { return PageControlIn<CSearchDlg>(screen.Size(window), id); };
    auto list = [&] { return control(CSearchDlg::kIdList); };
    ASSERT_TRUE(WaitUntil([&] { return screen.LitPixels(window, list()) > 1000; }, kPatience));
    auto click = [&](const QPoint& at) { return ClickAndRest(window, at); };
    auto clickControl = [&](int id) { return click(control(id).center()); };
    auto firstRow = [&] { return list().topLeft() + QPoint(200, 32); };
    auto lines = [&] { return TextLines(screen.Grab(window), list().adjusted(2, 2, -2, -2)); };
    // The first pane's number, alone or in a grid of four or nine (play by time).
    auto counter = [&] {
        const QImage video = screen.Grab(window, VideoIn(screen.Size(window)));
        return std::max(
            {ReadCounter(video), ReadPaneCounters(video, 2)[0], ReadPaneCounters(video, 3)[0]});
    };
    auto saved = [&](const char* name) {
        screen.Save(
            window,
            QStringLiteral("disk-return-%1-%2").arg(journey->byTime ? "time" : "file", name));
    };
    const int emptyLines = lines();
    auto search = [&] {
        return clickControl(CSearchDlg::kIdSearch) &&
               WaitUntil([&] { return lines() > emptyLines; }, 5000);
    };
    auto play = [&] {
        if (journey->byTime) return ClickAt(window, firstRow(), 2) && RestPointer(window);
        return click(firstRow()) && clickControl(CSearchDlg::kIdPlayByFile);
    };

    ASSERT_TRUE(search()) << lines() << " lines";
    ASSERT_EQ(lines(), emptyLines + 2);
    ASSERT_TRUE(play());
    ASSERT_TRUE(WaitUntil([&] { return counter() >= 50; }, kPatience)) << "it plays";
    saved("playing");

    // Pulled: gone from its place, and what the player holds ends where it was reading.
    const std::map<std::string, qint64> reading = ReadPositions(player.Pid(), disk);
    ASSERT_FALSE(reading.empty()) << "the player holds the recording open";
    ASSERT_TRUE(fixtures::RunCommand("umount -l '" + disk + "'"));
    for (const auto& [name, pos] : reading) fs::resize_file(store + "/" + name, pos);

    // By time, the play meets the loss by itself and tells it (once for both panes); by file,
    // Stop comes at once, before the play may have met it.
    if (journey->byTime)
        WaitUntil([&] { return LogLines(log).size() >= 1; }, 2 * CSearchDlg::kDriveWatchMs);
    // Stop: the next click is taken within the stop's bounded wait.
    // Playing moved to the player page; its picture may stand still now.
    ASSERT_TRUE(click(TabCentre(kPlayerPage)));
    QElapsedTimer stopping;
    stopping.start();
    ASSERT_TRUE(ClickAt(window, ControlIn(screen.Size(window), kIdStop).center()));
    const bool answered = ShowPage(screen, window, kSearchPage, 3 * kPatience);
    journey->stopMs = stopping.elapsed();
    saved("stopped");
    ASSERT_TRUE(answered);

    // The watch's next round drops the rows and says nothing; nor does the stopped play.
    ASSERT_TRUE(WaitUntil([&] { return lines() == emptyLines; }, 2 * CSearchDlg::kDriveWatchMs))
        << lines() << " lines";

    // Back: the files whole again at the same place.
    for (const auto& [path, bytes] : whole) {
        QFile f(QString::fromStdString(path));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                    f.write(bytes) == bytes.size());
    }
    ASSERT_TRUE(mounts.Bind(store, disk));
    search();
    journey->rowsBack = lines() - emptyLines;
    saved("searched-again");
    if (journey->rowsBack > 0 && click(firstRow()) && clickControl(CSearchDlg::kIdPlayByFile) &&
        WaitUntil([&] { return counter() >= 0; }, 30000))
        journey->counterBack = counter();
    saved("played-again");
    journey->prompts = LogLines(log);
    const QString shots = qEnvironmentVariable("KORVANE_SHOT_DIR");
    if (!shots.isEmpty())
        QFile::copy(log, shots + QStringLiteral("/disk-return-%1-prompts.log")
                                     .arg(journey->byTime ? "time" : "file"));
}

// The journey's figures, printed, and what they must show.
void Check(const Journey& j) {
    const std::string said = j.prompts.join('\n').toStdString();
    std::printf("by %s: stop %lld ms, rows back %d, counter %d, prompts:\n%s\n",
                j.byTime ? "time" : "file", static_cast<long long>(j.stopMs), j.rowsBack,
                j.counterBack, said.c_str());
    EXPECT_LT(j.stopMs, kStopAnswerMs) << "Stop answered after " << j.stopMs << " ms";
    // Told once, with its reason; a play stopped before it met the loss need not tell it.
    if (j.byTime) {
        EXPECT_EQ(j.prompts.size(), 1) << said;
    }
    EXPECT_LE(j.prompts.size(), 1) << said;
    for (const QString& prompt : j.prompts) {
        EXPECT_TRUE(prompt.contains("can no longer be read")) << said;
        EXPECT_TRUE(prompt.contains(QString::fromStdString(j.disk + " was"))) << said;
    }
    EXPECT_EQ(j.rowsBack, 2) << "the disk's two recordings listed again";
    EXPECT_GE(j.counterBack, 0) << "and played again";
}

}  // namespace

TEST(DiskReturnJourney, ABindMountedDiskPulledWhilePlayingByFileComesBackAndPlays) {
    Journey j;
    PulledAndBack(&j);
    if (!HasFatalFailure() && !IsSkipped()) Check(j);
}

TEST(DiskReturnJourney, ABindMountedDiskPulledWhilePlayingByTimeIsToldOnceAndComesBack) {
    Journey j;
    j.byTime = true;
    PulledAndBack(&j);
    if (!HasFatalFailure() && !IsSkipped()) Check(j);
}
