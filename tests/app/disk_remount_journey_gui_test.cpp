// A recorder disk whose mount point is also named in KORVANE_RECORDER_ROOTS, in the real
// korvane-player process: it is listed once; unmounted while one of its recordings plays and
// mounted again at its place through another device, it is searched and played again; another
// disk mounted there is a swap: its rows go and the old rows' play is refused. The mounts are
// made in a mount namespace of the test's own, which the player inherits.
#include <QDir>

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

fixtures::RecorderDiskSpec DiskOf(int recordings, std::uint32_t start, const std::string& bus) {
    fixtures::RecorderDiskSpec spec;
    for (int n = 0; n < recordings; ++n) {
        fixtures::DiskRecording r = CounterRecording(
            std::uint32_t(n), std::uint8_t(n + 1), start + 40 * std::uint32_t(n), 30, 0, 176, 144);
        r.busNumber = bus;
        spec.recordings.push_back(r);
    }
    return spec;
}

}  // namespace

TEST(DiskRemountJourney, ADiskMountedAgainPlaysAgainAndAnotherDiskThereIsRefused) {
    PlayerFolder folder;
    ASSERT_TRUE(folder.Ready());
    folder.AddButtonImages();
    fixtures::TempFolder base;
    fixtures::TestMounts mounts;  // undone before the folder is removed
    if (!mounts.Ready()) GTEST_SKIP() << "no mount namespace of the test's own (needs root)";
    const std::string card = base.File("card"), a = base.File("a.img"), b = base.File("b.img");
    fs::create_directories(card);
    if (!fixtures::TestMounts::MakeExt2Image(a) || !fixtures::TestMounts::MakeExt2Image(b))
        GTEST_SKIP() << "no mkfs.ext2";
    const std::uint32_t now = RecorderNow();
    // Each disk written once on its own image; played read-only from then on.
    for (const auto& [image, disk] :
         {std::pair{a, DiskOf(2, now - 3600, "A1")}, std::pair{b, DiskOf(3, now - 1800, "B2")}}) {
        if (!mounts.Mount("-o loop " + image, card)) GTEST_SKIP() << "the system refuses the mount";
        fixtures::WriteRecorderDisk(card, disk);
        ASSERT_TRUE(mounts.Unmount(card));
    }
    const std::string first = mounts.Attach(a);
    ASSERT_FALSE(first.empty());
    ASSERT_TRUE(mounts.Mount("-o ro " + first, card));
    ASSERT_TRUE(platform::WriteProfileString(folder.File("Vevavuviz.dat"), "XML", "Language", "1"));
    const QString log = folder.File("prompts.log");

    XServer x;
    Screen screen;
    PlayerProcess player(folder, InstanceName("disk-remount"), 1080,
                         PromptEnvironment(folder.File("answers.txt"), log)
                             << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(card)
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
    auto counter = [&] { return ReadCounter(screen.Grab(window, VideoIn(screen.Size(window)))); };
    const int emptyLines = lines();
    auto searched = [&](int rows) {
        const bool shown = clickControl(CSearchDlg::kIdSearch) &&
                           WaitUntil([&] { return lines() == emptyLines + rows; }, kPatience);
        if (!shown) {
            screen.Save(window, "disk-remount-not-listed");
            ADD_FAILURE() << LogLines(log).join('\n').toStdString();
        }
        return shown;
    };
    auto playFirstRow = [&] {
        return click(firstRow()) && clickControl(CSearchDlg::kIdPlayByFile);
    };

    const bool listedOnce = searched(2);
    screen.Save(window, "disk-remount-listed");
    ASSERT_TRUE(listedOnce) << "the disk's two rows, once each; " << lines() << " lines; "
                            << LogLines(log).join('\n').toStdString();
    ASSERT_TRUE(playFirstRow());
    ASSERT_TRUE(WaitUntil([&] { return counter() >= 100; }, kPatience)) << "it plays";

    // Unmounted while it plays (the open recording keeps the volume alive): its rows go at the
    // watch's next round.
    ASSERT_TRUE(fixtures::RunCommand("umount -l " + card));
    ASSERT_TRUE(ShowPage(screen, window, kSearchPage, kPatience));
    ASSERT_TRUE(WaitUntil([&] { return lines() == emptyLines; }, kPatience)) << lines();

    // Back at its place through another device: searched and played again, from its start.
    const std::string second = mounts.Attach(a);
    ASSERT_FALSE(second.empty());
    ASSERT_NE(second, first);
    ASSERT_TRUE(mounts.Mount("-o ro " + second, card));
    ASSERT_TRUE(searched(2)) << lines() << " lines";
    screen.Save(window, "disk-remount-searched-again");
    ASSERT_TRUE(playFirstRow());
    ASSERT_TRUE(WaitUntil([&] { return counter() >= 0 && counter() < 60; }, kPatience))
        << "played again from its start; " << counter();
    screen.Save(window, "disk-remount-played-again");
    EXPECT_TRUE(LogLines(log).isEmpty()) << LogLines(log).join('\n').toStdString();

    // Another disk mounted over it at the same place: the listed row's play is refused (or
    // the row is already gone), no play starts, and the watch drops the old rows.
    ASSERT_TRUE(ShowPage(screen, window, kSearchPage, kPatience));
    ASSERT_TRUE(click(firstRow()));
    ASSERT_TRUE(mounts.Mount("-o ro,loop " + b, card));
    ASSERT_TRUE(clickControl(CSearchDlg::kIdPlayByFile));
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() >= 1; }, kPatience));
    const QString refusal = LogLines(log)[0];
    EXPECT_TRUE(refusal.contains(QString::fromStdString(card)) ||
                refusal.contains("Please select a recording"))
        << refusal.toStdString();
    ASSERT_TRUE(WaitUntil([&] { return lines() == emptyLines; }, kPatience)) << lines();
    ASSERT_TRUE(searched(3)) << "the other disk's three rows; " << lines() << " lines";
    screen.Save(window, "disk-remount-swapped");
    EXPECT_EQ(LogLines(log).size(), 1) << LogLines(log).join('\n').toStdString();
}
