// ctest: realtime
// The local-folder page through the real korvane-player process: a folder of fixture
// recordings chosen with Browse (the folder dialog answered by the answer script) and listed
// with Search; a folder on a recorder disk refused; the list emptied once the folder is
// deleted; a link planted at the list file's name not written through; Play folder and a
// double-click on a sorted row play. Clicks go through
// xdotool at the places the page's layout gives; the screen is read from the X server.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/profile_ini.h"
#include "shell/lang_text.h"
#include "shell/settings.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/browse/localdir/local_dir_fixture.h"
#include "tests/fixtures/recorder_disk_builder.h"

using namespace player_test;

namespace {

namespace fs = std::filesystem;
using localdirtest::kTen;
using localdirtest::WriteClip;

constexpr int kPatience = 20000;
// In the 760 x 738 window: the page area from y 32; Browse, Search and the list of the page's
// layout at its width of 754.
constexpr QPoint kBrowse(614 + 45, 32 + 48 + 14);
constexpr QPoint kSearch(494 + 50, 32 + 84 + 14);
constexpr QPoint kPlayDir(604 + 50, 32 + 84 + 14);
const QRect kListRows(12, 32 + 150, 700, 80);

// Pixels of the list's row area bright enough to be row text.
int LitRows(Screen& screen, xcb_window_t window) {
    const QImage image = screen.Grab(window, kListRows);
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 150) ++lit;
    return lit;
}

}  // namespace

TEST(LocalDirJourney, BrowseSearchRefuseRecorderFolderAndWatchTheFolder) {
    PlayerFolder folder;
    ASSERT_TRUE(folder.Ready());
    fixtures::TempFolder base;
    const std::string clips = base.File("clips"), rec = base.File("REC"), tmp = base.File("tmp");
    for (const std::string& f : {clips, rec + "/QUOBDVR", rec + "/copies", tmp})
        fs::create_directories(f);
    fixtures::WriteFileOrThrow(rec + "/INDEX00.bin", {0});
    fixtures::WriteFileOrThrow(rec + "/INDEX01.bin", {0});
    ASSERT_TRUE(WriteClip(clips + "/A123_ch1.qbv", 0, kTen, 600));
    ASSERT_TRUE(WriteClip(clips + "/B7_ch2.qbv", 1, kTen + 1200, 60));
    ASSERT_TRUE(WriteClip(clips + "/record.qbv", 2, kTen - 3600, 30));
    fixtures::WriteFileOrThrow(clips + "/x.qbv", std::vector<std::uint8_t>(2048, 7));
    ASSERT_TRUE(WriteClip(rec + "/copies/C1_ch1.qbv", 0, kTen, 30));
    // A link planted at the list file's name.
    const std::string target = base.File("target");
    fixtures::WriteFileOrThrow(target, {'k', 'e', 'e', 'p'});
    fs::create_symlink(target, tmp + "/korvaneplay.txt");

    // The page's range starts where the settings say: two hours before the recordings.
    platform::ProfileFile settings;
    settings.SetValue("XML", "StartDirTime", QString::number(kTen - 7200));
    ASSERT_TRUE(settings.Save(folder.File("Vevavuviz.dat")));
    const QString script = folder.File("answers.txt");
    const QString log = folder.File("prompts.log");
    ASSERT_TRUE(AppendAnswer(script, "path " + QString::fromStdString(clips)));
    ASSERT_TRUE(AppendAnswer(script, "path " + QString::fromStdString(rec + "/copies")));
    ASSERT_TRUE(AppendAnswer(script, "ok"));

    XServer x;
    PlayerProcess player(folder, InstanceName("localdir"), 1080,
                         PromptEnvironment(script, log)
                             << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(rec)
                             << "TMPDIR=" + QString::fromStdString(tmp));
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    ASSERT_TRUE(found.has_value());
    const xcb_window_t window = *found;
    Screen screen;
    ASSERT_TRUE(WaitUntil([&] { return screen.Size(window).width() == 760; }, kPatience));
    ASSERT_TRUE(WaitForTabRow(screen, window, kPatience));

    ASSERT_TRUE(ShowPage(screen, window, kPageLocalDir, kPatience))
        << "the local-folder page is shown";
    const int empty = LitRows(screen, window);
    ASSERT_TRUE(ClickAt(window, kBrowse));
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() == 1; }, kPatience));
    EXPECT_TRUE(LogLines(log)[0].startsWith("folder\t"));
    ASSERT_TRUE(ClickAt(window, kSearch));
    ASSERT_TRUE(WaitUntil([&] { return LitRows(screen, window) > empty + 200; }, kPatience))
        << "the recordings are listed";
    screen.Save(window, "local_dir_journey");
    EXPECT_EQ(fs::read_symlink(tmp + "/korvaneplay.txt"), target);
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");

    // Deleting the folder empties the list within 4 s.
    fs::remove_all(clips);
    QElapsedTimer watch;
    watch.start();
    ASSERT_TRUE(WaitUntil([&] { return LitRows(screen, window) <= empty + 20; }, 6000));
    EXPECT_LT(watch.elapsed(), 4000);

    // A folder on the recorder disk is refused.
    ASSERT_TRUE(ClickAt(window, kBrowse));
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() == 2; }, kPatience));
    ASSERT_TRUE(ClickAt(window, kSearch));
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() == 3; }, kPatience));
    const QStringList fields = LogLines(log)[2].split(u'\t');
    ASSERT_GE(fields.size(), 3);
    EXPECT_EQ(fields[0], "message");
    bool known = false;
    g_languageIniPath = folder.File("Language.ini");
    for (int language = 0; language < 5; ++language) {
        g_language = language;
        known |= GetLangText("MessageNoSupportUsb") == fields[2];
    }
    EXPECT_TRUE(known) << fields[2].toStdString();

    // Another folder: Play folder plays its channels; once that has ended, a double-click on
    // a row sorted by car number plays again.
    const std::string clips2 = base.File("clips2");
    fs::create_directories(clips2);
    // Pictures that move, as a camera's do: 6 s at 5 a second on channels 1 and 2.
    for (const auto& [name, channel] : {std::pair{"/A9_ch1.qbv", 0}, std::pair{"/B8_ch2.qbv", 1}}) {
        fixtures::RecordingSpec spec;
        spec.width = 176;
        spec.height = 144;
        spec.fps = 5;
        spec.keyInterval = 5;
        spec.videoFrames = 30;
        spec.startTime = kTen;
        spec.channel = static_cast<std::uint16_t>(channel);
        ASSERT_TRUE(fixtures::WriteRecording(clips2 + name, spec));
    }
    ASSERT_TRUE(AppendAnswer(script, "path " + QString::fromStdString(clips2)));
    ASSERT_TRUE(ClickAt(window, kBrowse));
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() == 4; }, kPatience));
    ASSERT_TRUE(ClickAt(window, kSearch));
    ASSERT_TRUE(WaitUntil([&] { return LitRows(screen, window) > empty + 200; }, kPatience));
    ASSERT_TRUE(ClickAt(window, kPlayDir));
    ASSERT_TRUE(WaitUntil([&] { return Playing(screen, window); }, kPatience))
        << "Play folder plays";
    // Both channels' panes of the four show pictures.
    auto paneLit = [&](int pane) {
        const QImage image = screen.Grab(window);
        const QRect area = VideoIn(image.size());
        const QRect quarter(area.left() + (pane % 2) * area.width() / 2 + 8,
                            area.top() + (pane / 2) * area.height() / 2 + 8, area.width() / 2 - 16,
                            area.height() / 2 - 16);
        return TextLines(image, quarter, 20) > 0;
    };
    EXPECT_TRUE(WaitUntil([&] { return paneLit(0) && paneLit(1); }, kPatience));
    EXPECT_FALSE(paneLit(2) || paneLit(3));
    screen.Save(window, "local_dir_journey_play");
    ASSERT_TRUE(WaitUntil([&] { return !Playing(screen, window); }, kPatience)) << "play ends";
    ASSERT_TRUE(ShowPage(screen, window, kPageLocalDir, kPatience));
    // The list's place in the window as it is now: its header 120 below the page's top, its
    // columns widened by a seventh of the page's width beyond 753.
    const QRect page = PageArea(screen.Size(window));
    const int wider = (page.width() - 753) / 7;
    const QRect listPart(page.topLeft() + QPoint(9, 120), QSize(page.width() - 18, 80));
    const QImage unsorted = screen.Grab(window, listPart);
    ASSERT_TRUE(
        ClickAt(window, page.topLeft() + QPoint(9 + 70 + wider + (90 + wider) / 2, 120 + 10)));
    ASSERT_TRUE(
        WaitUntil([&] { return DifferentPixels(screen.Grab(window, listPart), unsorted) > 0; },
                  kPatience) &&
        WaitForStill(screen, window, listPart, kPatience))
        << "the list shows the sort";
    screen.Save(window, "local_dir_journey_sorted");
    ASSERT_TRUE(ClickAt(window, page.topLeft() + QPoint(200, 120 + 25 + 8), 2));
    ASSERT_TRUE(WaitUntil([&] { return Playing(screen, window); }, kPatience))
        << "the double-click plays";

    x.Close(window);
    EXPECT_TRUE(player.WaitForExit(kPatience));
}
