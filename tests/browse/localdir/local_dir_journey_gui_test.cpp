// ctest: realtime
// The local-folder page through the real korvane-player process: a folder of fixture
// recordings chosen with Browse (the folder dialog answered by the answer script) and listed
// with Search; a folder on a recorder disk refused; the list emptied once the folder is
// deleted; a link planted at the list file's name not written through. Clicks go through
// xdotool at the places the page's layout gives; the screen is read from the X server.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <filesystem>
#include <fstream>

#include "platform/profile_ini.h"
#include "shell/lang_text.h"
#include "shell/settings.h"
#include "tests/app/player_process.h"
#include "tests/browse/localdir/local_dir_fixture.h"
#include "tests/fixtures/recorder_disk_builder.h"

using namespace player_test;

namespace {

namespace fs = std::filesystem;
using localdirtest::kTen;
using localdirtest::WriteClip;

constexpr int kPatience = 20000;
// In the 760 x 738 window: the page area from y 32; the local-folder tab, Browse, Search and
// the list of the page's layout at its width of 754.
constexpr QPoint kLocalDirTab(280 + 44, 15);
constexpr QPoint kBrowse(614 + 45, 32 + 48 + 14);
constexpr QPoint kSearch(494 + 50, 32 + 84 + 14);
const QRect kListRows(12, 32 + 150, 700, 80);

void ClickAt(xcb_window_t window, const QPoint& at) {
    ASSERT_EQ(
        QProcess::execute("xdotool", {"mousemove", "--sync", "--window", QString::number(window),
                                      QString::number(at.x()), QString::number(at.y())}),
        0);
    ASSERT_EQ(QProcess::execute("xdotool", {"click", "1"}), 0);
}

QImage Grab(xcb_window_t window) {
    return QGuiApplication::primaryScreen()->grabWindow(window).toImage();
}

// Pixels of the list's row area bright enough to be row text.
int LitRows(xcb_window_t window) {
    const QImage image = Grab(window).copy(kListRows);
    int lit = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qGray(image.pixel(x, y)) > 150) ++lit;
    return lit;
}

QStringList LogLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

void Append(const QString& script, const QString& line) {
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write((line + "\n").toUtf8());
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
    Append(script, "path " + QString::fromStdString(clips));
    Append(script, "path " + QString::fromStdString(rec + "/copies"));
    Append(script, "ok");

    XServer x;
    PlayerProcess player(folder, InstanceName("localdir"), 1080,
                         {"KORVANE_PROMPT_SCRIPT=" + script, "KORVANE_PROMPT_LOG=" + log,
                          "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(rec),
                          "TMPDIR=" + QString::fromStdString(tmp)});
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    ASSERT_TRUE(found.has_value());
    const xcb_window_t window = *found;
    ASSERT_TRUE(WaitUntil([&] { return !Grab(window).isNull() && Grab(window).width() == 760; },
                          kPatience));
    // The first click counts once the tab row is painted.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QImage row = Grab(window).copy(0, 0, 760, 30);
            int lit = 0;
            for (int y = 0; y < row.height(); ++y)
                for (int x = 0; x < row.width(); ++x) lit += qGray(row.pixel(x, y)) > 60;
            return lit > 100;
        },
        kPatience));

    const QImage searchPage = Grab(window);
    ClickAt(window, kLocalDirTab);
    ASSERT_TRUE(WaitUntil([&] { return Grab(window) != searchPage; }, kPatience))
        << "the local-folder page is shown";
    const int empty = LitRows(window);
    ClickAt(window, kBrowse);
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() == 1; }, kPatience));
    EXPECT_TRUE(LogLines(log)[0].startsWith("folder\t"));
    ClickAt(window, kSearch);
    ASSERT_TRUE(WaitUntil([&] { return LitRows(window) > empty + 200; }, kPatience))
        << "the recordings are listed";
    if (const char* keep = getenv("KORVANE_SHOT_DIR"))
        Grab(window).save(QString::fromUtf8(keep) + "/local_dir_journey.png");
    EXPECT_EQ(fs::read_symlink(tmp + "/korvaneplay.txt"), target);
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");

    // Deleting the folder empties the list within 4 s.
    fs::remove_all(clips);
    QElapsedTimer watch;
    watch.start();
    ASSERT_TRUE(WaitUntil([&] { return LitRows(window) <= empty + 20; }, 6000));
    EXPECT_LT(watch.elapsed(), 4000);

    // A folder on the recorder disk is refused.
    ClickAt(window, kBrowse);
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() == 2; }, kPatience));
    ClickAt(window, kSearch);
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

    x.Close(window);
    EXPECT_TRUE(player.WaitForExit(kPatience));
}
