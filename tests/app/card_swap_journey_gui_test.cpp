// A card swapped for another at the same place, in the real korvane-player process: card A
// (bus 粤B12345) and disk C are listed; then A's recording files hold card B's recordings of
// the same file numbers (as when the drive list cannot tell the cards apart), and a back-up of
// all rows, a lock and a play of A's rows are each refused with a message naming A's disk,
// nothing written and C's recording backed up; then A's folder is swapped for B's, and the
// drive watch drops A's rows while C's stay, until a new search lists B; C pulled while it
// plays is told once, and the next search says nothing of it.
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "browse/search/search_dlg.h"
#include "platform/profile_ini.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"

using namespace player_test;
namespace fs = std::filesystem;

namespace {

constexpr int kPatience = 20000;
constexpr int kRowStep = 15;  // from one row of the list to the next, in the page's font

fixtures::RecorderDiskSpec TwoChannels(std::uint32_t start, const std::string& bus) {
    fixtures::RecorderDiskSpec spec;
    for (std::uint8_t channel = 1; channel <= 2; ++channel) {
        fixtures::DiskRecording r =
            CounterRecording(channel - 1, channel, start + 10 * channel, 2, 0, 176, 144);
        r.busNumber = bus;
        spec.recordings.push_back(r);
    }
    return spec;
}

}  // namespace

TEST(CardSwapJourney, OldRowsAreRefusedByEveryJobAndGoWhenTheCardIsSwapped) {
    PlayerFolder folder;
    ASSERT_TRUE(folder.Ready());
    folder.AddButtonImages();
    fixtures::TempFolder base;
    const std::string card = base.File("card"), spare = base.File("spare"),
                      other = base.File("other"), out = base.File("out");
    for (const std::string& f : {card, spare, other, out}) fs::create_directories(f);
    const std::uint32_t now = RecorderNow();
    const std::string yue = "\xd4\xc1";  // 粤 in code page 936, as a recorder stores it
    fixtures::WriteRecorderDisk(card, TwoChannels(now - 3600, yue + "B12345"));
    fixtures::WriteRecorderDisk(spare, TwoChannels(now - 1800, yue + "B67890"));
    fixtures::RecorderDiskSpec c;
    // Long enough to be pulled while it plays.
    c.recordings = {CounterRecording(0, 1, now - 7200, 30, 0, 176, 144)};
    c.recordings[0].busNumber = "C7";
    fixtures::WriteRecorderDisk(other, c);
    ASSERT_TRUE(platform::WriteProfileString(folder.File("Vevavuviz.dat"), "XML", "BrowsePath",
                                             QString::fromStdString(out)));
    ASSERT_TRUE(platform::WriteProfileString(folder.File("Vevavuviz.dat"), "XML", "Language", "1"));
    const QString script = folder.File("answers.txt");
    const QString log = folder.File("prompts.log");
    ASSERT_TRUE(AppendAnswer(script, "yes"));  // back up the selected rows

    const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
    const QPoint firstRow(list.left() + 200, list.top() + 32);
    const QPoint belowRows(list.left() + 200, list.bottom() - 20);
    XServer x;
    Screen screen;
    PlayerProcess player(
        folder, InstanceName("card-swap"), 1080,
        PromptEnvironment(script, log)
            << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(card + ":" + other)
            << "SDL_AUDIODRIVER=dummy");
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    ASSERT_TRUE(found.has_value());
    const xcb_window_t window = *found;
    ASSERT_TRUE(WaitUntil([&] { return screen.LitPixels(window, list) > 1000; }, kPatience));
    auto click = [&](const QPoint& at) { return ClickAndRest(window, at); };
    auto lines = [&] { return TextLines(screen.Grab(window), list.adjusted(2, 2, -2, -2)); };
    const int emptyLines = lines();
    ASSERT_TRUE(click(PageControlAt<CSearchDlg>(CSearchDlg::kIdSearch)));
    ASSERT_TRUE(WaitUntil([&] { return lines() == emptyLines + 3; }, kPatience))
        << "three rows: A's two, newest first, then C's; " << lines() << " lines";
    screen.Save(window, "card-swap-listed");

    // A's recording files now hold B's recordings; the drive list sees the same card.
    const auto otherBefore = DiskBytes(other);
    for (const char* name : {"zeb00000.qbv", "zeb00001.qbv"})
        fs::copy_file(spare + "/" + name, card + "/" + name, fs::copy_options::overwrite_existing);
    const auto cardBefore = DiskBytes(card);
    const QString cardText = QString::fromStdString(card);
    auto said = [&](int n) {
        return WaitUntil([&] { return LogLines(log).size() >= n; }, kPatience) &&
               LogLines(log)[n - 1].contains(cardText);
    };

    // Back up of all rows: A's two refused, C's written, and the end says what was left out.
    ASSERT_TRUE(click(firstRow));
    ASSERT_TRUE(Keys({"ctrl+a"}));
    ASSERT_TRUE(click(PageControlAt<CSearchDlg>(CSearchDlg::kIdBackup)));
    ASSERT_TRUE(said(2)) << LogLines(log).join('\n').toStdString();
    EXPECT_TRUE(LogLines(log)[1].contains(QString::fromStdString(out) + "/"))
        << "the first output left out is named";
    std::vector<std::string> outputs;
    for (const auto& e : fs::directory_iterator(out)) outputs.push_back(e.path().filename());
    ASSERT_EQ(outputs.size(), 1u);
    EXPECT_EQ(outputs[0].rfind("C7_CH01", 0), 0u) << outputs[0];

    // Lock of A's first row, from its menu: refused, the index not written.
    ASSERT_TRUE(click(firstRow));
    ASSERT_TRUE(MenuKeys(x, player.Pid(), window, firstRow, {"Down", "Return"}, kPatience));
    ASSERT_TRUE(said(3)) << LogLines(log).join('\n').toStdString();
    // Play by file of it: refused, no play starts.
    ASSERT_TRUE(click(PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByFile)));
    ASSERT_TRUE(said(4)) << LogLines(log).join('\n').toStdString();
    EXPECT_EQ(DiskBytes(card), cardBefore);
    EXPECT_EQ(DiskBytes(other), otherBefore);
    screen.Save(window, "card-swap-refused");

    // Card A pulled and card B put in its place: A's rows go at the watch's next round, C's
    // stays; a search lists B beside C.
    ASSERT_TRUE(click(belowRows));  // no row selected, so the rows show as plain text
    const int listed = lines();
    fs::rename(card, base.File("card-out"));
    fs::rename(spare, card);
    ASSERT_TRUE(WaitUntil([&] { return lines() == listed - 2; }, kPatience))
        << lines() << " lines, " << listed << " before";
    screen.Save(window, "card-swap-after");
    ASSERT_TRUE(click(PageControlAt<CSearchDlg>(CSearchDlg::kIdSearch)));
    ASSERT_TRUE(WaitUntil([&] { return lines() == listed; }, kPatience)) << lines() << " lines";
    screen.Save(window, "card-swap-searched");
    EXPECT_EQ(LogLines(log).size(), 4) << LogLines(log).join('\n').toStdString();

    // C's recording played by file, then its disk pulled (gone from its place, its file
    // no longer readable): the play says so and stops.
    const QPoint thirdRow = firstRow + QPoint(0, 2 * kRowStep);
    ASSERT_TRUE(click(thirdRow));
    ASSERT_TRUE(click(PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByFile)));
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadCounter(screen.Grab(window, VideoIn(screen.Size(window)))) >= 0; },
        kPatience))
        << "C's recording plays";
    const std::string pulled = base.File("other-out");
    fs::rename(other, pulled);
    fs::resize_file(pulled + "/zeb00000.qbv", 0);
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() >= 5; }, kPatience));
    EXPECT_TRUE(LogLines(log)[4].contains(QString::fromStdString(other)))
        << LogLines(log)[4].toStdString();
    screen.Save(window, "card-swap-pulled");

    // A search after it lists B's rows and says nothing more of the play that ended before.
    ASSERT_TRUE(ShowPage(screen, window, 0, kPatience));
    const QRect listNow = PageControlIn<CSearchDlg>(screen.Size(window), CSearchDlg::kIdList);
    auto linesNow = [&] { return TextLines(screen.Grab(window), listNow.adjusted(2, 2, -2, -2)); };
    ASSERT_TRUE(click(
        PageControlIn<CSearchDlg>(screen.Size(window), CSearchDlg::kIdSearch).center()));
    ASSERT_TRUE(WaitUntil([&] { return linesNow() == listed - 1; }, kPatience))
        << linesNow() << " lines";
    screen.Save(window, "card-swap-searched-after-pull");
    EXPECT_EQ(LogLines(log).size(), 5) << LogLines(log).join('\n').toStdString();
    const QString shots = qEnvironmentVariable("KORVANE_SHOT_DIR");
    if (!shots.isEmpty()) QFile::copy(log, shots + "/card-swap-prompts.log");
}
