// ctest: realtime
// Two FAT32 cards mounted through FUSE, in the real korvane-player process: card B pulled
// while one of its recordings plays (its mount gone and its file system no longer answering);
// Stop is answered at once; a lock and a play of B's rows are each refused once; nothing more
// is told after that, not when the pulled play's worker ends nor at the next search, which
// lists card A alone. The mounts are made in a mount namespace of the test's own, which the
// player and the FUSE daemons inherit.
#include <QDir>
#include <QElapsedTimer>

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
constexpr int kRowStep = 15;  // from one row of the list to the next, in the page's font
constexpr qint64 kStopAnswerMs = 5500;

fixtures::RecorderDiskSpec CardOf(std::uint32_t start, const std::string& bus, int seconds) {
    fixtures::RecorderDiskSpec spec;
    fixtures::DiskRecording r = CounterRecording(0, 1, start, seconds, 0, 176, 144);
    r.busNumber = bus;
    spec.recordings.push_back(r);
    return spec;
}

}  // namespace

TEST(FatCardPullJourney, APulledCardsPlayAndRowsAreEachToldOnce) {
    PlayerFolder folder;
    ASSERT_TRUE(folder.Ready());
    folder.AddButtonImages();
    fixtures::TempFolder base;
    fixtures::TestMounts mounts;  // undone before the folder is removed
    if (!mounts.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    if (!fixtures::RunCommand("command -v fusefat") || !fs::exists("/dev/fuse"))
        GTEST_SKIP() << "no fusefat or no /dev/fuse";
    const std::string cardA = base.File("cardA"), cardB = base.File("cardB");
    const std::string a = base.File("a.img"), b = base.File("b.img");
    fs::create_directories(cardA);
    fs::create_directories(cardB);
    const std::uint32_t now = RecorderNow();
    // Each card written once into its image, as a recorder writes it; played read-only.
    for (const auto& [image, card] :
         {std::pair{a, CardOf(now - 7200, "A1", 2)}, std::pair{b, CardOf(now - 3600, "B2", 40)}}) {
        const std::string files = image + ".files";
        fs::create_directories(files);
        fixtures::WriteRecorderDisk(files, card);
        if (!fixtures::TestMounts::MakeFat32Image(image, image == a ? "0a0a0a0a" : "0b0b0b0b",
                                                  files))
            GTEST_SKIP() << "no mkfs.vfat or mcopy";
    }
    if (mounts.MountFuse("fusefat -o ro", a, cardA) == 0)
        GTEST_SKIP() << "the system refuses the FUSE mount";
    const long daemonB = mounts.MountFuse("fusefat -o ro", b, cardB);
    ASSERT_NE(daemonB, 0);
    ASSERT_TRUE(platform::WriteProfileString(folder.File("Vevavuviz.dat"), "XML", "Language", "1"));
    const QString log = folder.File("prompts.log");

    XServer x;
    Screen screen;
    PlayerProcess player(
        folder, InstanceName("fat-card-pull"), 1080,
        PromptEnvironment(folder.File("answers.txt"), log)
            << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(cardA + ":" + cardB)
            << "SDL_AUDIODRIVER=dummy");
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    ASSERT_TRUE(found.has_value());
    const xcb_window_t window = *found;
    auto control = [&](int id) { return PageControlIn<CSearchDlg>(screen.Size(window), id); };
    auto list = [&] { return control(CSearchDlg::kIdList); };
    ASSERT_TRUE(WaitUntil([&] { return screen.LitPixels(window, list()) > 1000; }, kPatience));
    auto click = [&](const QPoint& at) { return ClickAndRest(window, at); };
    auto clickControl = [&](int id) { return click(control(id).center()); };
    // Newest first: B's row, then A's.
    auto rowOfB = [&] { return list().topLeft() + QPoint(200, 32); };
    auto belowRows = [&] { return list().topLeft() + QPoint(200, 32 + 4 * kRowStep); };
    auto lines = [&] { return TextLines(screen.Grab(window), list().adjusted(2, 2, -2, -2)); };
    auto counter = [&] { return ReadCounter(screen.Grab(window, VideoIn(screen.Size(window)))); };
    auto prompts = [&] { return LogLines(log).join('\n').toStdString(); };
    const int emptyLines = lines();
    // The drive watch's rounds come every kDriveWatchMs from the first search that found rows.
    QElapsedTimer watch;
    watch.start();
    ASSERT_TRUE(clickControl(CSearchDlg::kIdSearch));
    ASSERT_TRUE(WaitUntil([&] { return lines() == emptyLines + 2; }, kPatience))
        << "a row of each card; " << lines() << " lines; " << prompts();

    ASSERT_TRUE(click(rowOfB()) && clickControl(CSearchDlg::kIdPlayByFile));
    ASSERT_TRUE(WaitUntil([&] { return counter() >= 50; }, kPatience)) << "B's recording plays";

    // B pulled just after a round of the watch, so that its row is still listed for a while:
    // its mount gone, its file system no longer answering the files held open.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const qint64 phase = watch.elapsed() % CSearchDlg::kDriveWatchMs;
            return phase > 700 && phase < 1200;
        },
        kPatience));
    ASSERT_TRUE(fixtures::RunCommand("umount -l '" + cardB + "'"));
    fixtures::TestMounts::EndFuse(daemonB);
    // The play may tell its loss before the user does anything: once at most.
    const int byThePlay = LogLines(log).size();
    // B's row stays until the watch's next round: a lock and a play of it are each told once
    // (the play's own word, when it comes after them, is not a fourth).
    std::vector<int> told;
    ASSERT_TRUE(ShowPage(screen, window, kSearchPage, kPatience));
    if (lines() == emptyLines + 2) {
        ASSERT_TRUE(click(rowOfB()));
        ASSERT_TRUE(MenuKeys(x, player.Pid(), window, rowOfB(), {"Down", "Return"}, kPatience));
        ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() > byThePlay; }, kPatience))
            << prompts();
        told.push_back(LogLines(log).size() - byThePlay);
        ASSERT_TRUE(clickControl(CSearchDlg::kIdPlayByFile));
        ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() > byThePlay + 1; }, kPatience))
            << prompts();
        told.push_back(LogLines(log).size() - byThePlay - told[0]);
    } else {
        std::printf("B's row was gone before the lock: the lock and play were not tried\n");
    }
    for (int n = 0; n < LogLines(log).size(); ++n)
        EXPECT_TRUE(LogLines(log)[n].contains(QString::fromStdString(cardB))) << prompts();
    ASSERT_TRUE(ShowPage(screen, window, kPlayerPage, kPatience));
    QElapsedTimer stopping;
    stopping.start();
    ASSERT_TRUE(ClickAt(window, ControlIn(screen.Size(window), kIdStop).center()));
    ASSERT_TRUE(ShowPage(screen, window, kSearchPage, 3 * kPatience));
    const qint64 stopMs = stopping.elapsed();
    screen.Save(window, "fat-card-pull-stopped");
    std::printf("stop answered after %lld ms\n", static_cast<long long>(stopMs));
    EXPECT_LT(stopMs, kStopAnswerMs);
    const int beforeSearch = LogLines(log).size();
    ASSERT_TRUE(click(belowRows()));
    ASSERT_TRUE(clickControl(CSearchDlg::kIdSearch));
    ASSERT_TRUE(WaitUntil([&] { return lines() == emptyLines + 1; }, kPatience))
        << "card A's row alone; " << lines() << " lines";
    // Long enough for a worker left from the pulled play and the drive watch to speak.
    QTest::qWait(CSearchDlg::kDriveWatchMs + 1000);
    screen.Save(window, "fat-card-pull-searched");
    std::printf("prompts (play %d, lock %d, play again %d):\n%s\n", byThePlay,
                told.empty() ? -1 : told[0], told.size() < 2 ? -1 : told[1], prompts().c_str());
    EXPECT_EQ(LogLines(log).size(), beforeSearch) << "nothing told after the Stop: " << prompts();
    EXPECT_LE(byThePlay, 1) << prompts();
    EXPECT_EQ(LogLines(log).size(), byThePlay + static_cast<int>(told.size()))
        << "the loss told once by each: " << prompts();
    for (int n : told) EXPECT_EQ(n, 1) << prompts();
    const QString shots = qEnvironmentVariable("KORVANE_SHOT_DIR");
    if (!shots.isEmpty()) QFile::copy(log, shots + "/fat-card-pull-prompts.log");
}
