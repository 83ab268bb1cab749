// ctest: realtime
// The search page as a user meets it in the real korvane-player process: a recorder disk of
// four channels named in KORVANE_RECORDER_ROOTS, found by a Search with the page's default
// criteria; a row backed up, played by file and the whole disk played by time, every button
// clicked through xdotool at the place the page shows it. Whether play holds, resumes and
// runs at the speed asked is read from the pictures themselves: every frame of the fixture
// carries its number.
#include <xcb/xcb.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include "browse/search/search_dlg.h"
#include "tests/app/journey_disk.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"

using namespace player_test;

namespace {

// How long a step may take on a loaded machine; a passing step returns as soon as it is done.
constexpr int kPatience = kLoadedPatienceMs;
constexpr int kSeconds = 40;
constexpr std::size_t kChannelByte = 66;  // of a recording's container header

// The frame number read from the pictures, and when.
struct Reading {
    int number = -1;
    qint64 ms = 0;
};

// The shown frames per second of wall time over `ms`, from the numbers read meanwhile.
double Pace(Screen& screen, xcb_window_t window, const QRect& video, int ms) {
    QElapsedTimer clock;
    clock.start();
    Reading first, last;
    while (clock.elapsed() < ms || first.number < 0 || last.ms == first.ms) {
        if (clock.elapsed() > kPatience) return 0;
        const int number = ReadCounter(screen.Grab(window, video));
        if (number < 0) continue;
        last = {number, clock.elapsed()};
        if (first.number < 0) first = last;
    }
    return (last.number - first.number) * 1000.0 / (last.ms - first.ms);
}

}  // namespace

TEST(SearchPageJourney, BackUpPlayFileHoldResumeFasterStopAndPlayByTime) {
    PlayerFolder folder;
    ASSERT_TRUE(folder.Ready());
    folder.AddButtonImages();
    fixtures::TempFolder disk, out;
    fixtures::RecorderDiskSpec spec;
    // Four channels side by side, ending a minute before now.
    const std::uint32_t start = RecorderNow() - 60 - kSeconds;
    for (std::uint8_t channel = 1; channel <= 4; ++channel)
        spec.recordings.push_back(
            CounterRecording(channel - 1, channel, start, kSeconds, 0, 352, 288));
    const fixtures::BuiltDisk built = fixtures::WriteRecorderDisk(disk.path(), spec);
    const QString script = folder.File("answers.txt");
    const QString log = folder.File("prompts.log");
    const QString copy = QString::fromStdString(out.File("copy.qbv"));
    ASSERT_TRUE(AppendAnswer(script, "path " + copy));

    // The search page's controls where the page shows them.
    const QRect list = PageControlRect<CSearchDlg>(CSearchDlg::kIdList);
    const QPoint searchButton = PageControlAt<CSearchDlg>(CSearchDlg::kIdSearch);
    const QPoint playByTimeButton = PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByTime);
    // The first row, below the list's header.
    const QPoint firstRow(list.left() + 200, list.top() + 32);
    const QPoint playByFileButton = PageControlAt<CSearchDlg>(CSearchDlg::kIdPlayByFile);
    const QPoint backupButton = PageControlAt<CSearchDlg>(CSearchDlg::kIdBackup);
    XServer x;
    Screen screen;
    PlayerProcess player(folder, InstanceName("search-journey"), 1080,
                         PromptEnvironment(script, log)
                             << "KORVANE_RECORDER_ROOTS=" + QString::fromStdString(disk.path())
                             << "SDL_AUDIODRIVER=dummy");
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    ASSERT_TRUE(found.has_value());
    const xcb_window_t window = *found;
    const QRect normal = screen.Geometry(window);
    ASSERT_EQ(normal.size(), QSize(760, 738));
    ASSERT_TRUE(WaitUntil([&] { return screen.LitPixels(window, list) > 1000; }, kPatience))
        << "the search page is shown";
    auto click = [&](const QPoint& at) { return ClickAndRest(window, at); };

    // Search with the default criteria lists the disk's four recordings.
    const QImage emptyList = screen.Grab(window, list);
    ASSERT_TRUE(click(searchButton));
    ASSERT_TRUE(WaitUntil(
        [&] { return DifferentPixels(screen.Grab(window, list), emptyList) > 2000; }, kPatience))
        << "rows are listed";
    screen.Save(window, "search");

    // Back up the first row: the save dialog takes the script's path, and the copy is the
    // byte range of one of the disk's recordings.
    const QImage unselected = screen.Grab(window, list);
    ASSERT_TRUE(click(firstRow));
    ASSERT_TRUE(WaitUntil(
        [&] { return DifferentPixels(screen.Grab(window, list), unselected) > 500; }, kPatience))
        << "the row shows it is selected";
    screen.Save(window, "selected");
    ASSERT_TRUE(click(backupButton));
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(copy); }, kPatience))
        << LogLines(log).join('\n').toStdString();
    ASSERT_TRUE(LogLines(log).value(0).startsWith("save\t"));
    // Once written, the page says so.
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() == 2; }, kPatience));
    EXPECT_TRUE(LogLines(log)[1].startsWith("message\t")) << LogLines(log)[1].toStdString();
    bool matches = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<std::uint8_t> bytes = fixtures::ReadFileBytes(copy.toStdString());
            for (std::size_t i = 0; i < built.entries.size(); ++i) {
                const fixtures::EntrySpec& e = built.entries[i];
                const std::vector<std::uint8_t> source =
                    fixtures::ReadFileBytes(disk.File(fixtures::ZebFileName(built.fileNos[i])));
                if (bytes.size() != e.endOffset - e.startOffset || source.size() < e.endOffset)
                    continue;
                // The copy's channel byte is the entry's; everything else is the source's.
                std::vector<std::uint8_t> range(source.begin() + e.startOffset,
                                                source.begin() + e.endOffset);
                range[kChannelByte] = bytes[kChannelByte];
                matches = matches || range == bytes;
            }
            return matches;
        },
        kPatience))
        << "the copy holds a recording's bytes";

    // Play file: the player page with the recording alone in the whole video area, playing,
    // the pause button in the play button's place.
    ASSERT_TRUE(click(playByFileButton));
    QRect grown;
    ASSERT_TRUE(WaitUntil(
        [&] {
            grown = screen.Geometry(window);
            return ReadCounter(screen.Grab(window, VideoIn(grown.size()))) >= 0;
        },
        kPatience))
        << "a counter picture is shown";
    // The window grows to the picture's size once it is known, then holds still.
    ASSERT_TRUE(WaitForSteadyGeometry(screen, window, grown, kPatience));
    const QRect video = VideoIn(grown.size());
    const QRect playButton = ControlIn(grown.size(), kIdPlay);
    screen.Save(window, "play-file");
    {
        const QImage shown = screen.Grab(window, video);
        const QRect picture = LitBox(shown);
        EXPECT_GE(picture.width(), video.width() * 9 / 10) << "one pane over the video area";
        EXPECT_GE(picture.height(), video.height() * 9 / 10);
        EXPECT_GE(ReadCounter(shown), 0) << "the whole picture, its counter readable";
    }
    const QImage pauseLook = screen.Grab(window, playButton);

    // The first click on it pauses: the picture holds for 3 s, with the play button shown.
    ASSERT_TRUE(click(playButton.center()));
    int held = -1;
    ASSERT_TRUE(WaitUntil(
        [&] {
            return HoldsFor([&] { return ReadCounter(screen.Grab(window, video)); }, held, 300) &&
                   held >= 0;
        },
        kPatience))
        << "the picture stops";
    QElapsedTimer still;
    still.start();
    while (still.elapsed() < 3000) {
        ASSERT_EQ(ReadCounter(screen.Grab(window, video)), held)
            << "after " << still.elapsed() << " ms";
    }
    const QImage playLook = screen.Grab(window, playButton);
    EXPECT_GT(DifferentPixels(playLook, pauseLook), 0) << "the play button replaces the pause";

    // The next click resumes at x1; faster then doubles the pace of the shown frames.
    ASSERT_TRUE(click(playButton.center()));
    EXPECT_TRUE(
        WaitUntil([&] { return ReadCounter(screen.Grab(window, video)) > held; }, kPatience))
        << "play moves on from " << held;
    EXPECT_TRUE(
        WaitUntil([&] { return DifferentPixels(screen.Grab(window, playButton), pauseLook) == 0; },
                  kPatience))
        << "the pause button is back";
    const double normalPace = Pace(screen, window, video, 3000);
    EXPECT_NEAR(normalPace, kJourneyFps, kJourneyFps * 0.15) << "plays at x1";
    ASSERT_TRUE(click(ControlIn(grown.size(), kIdFast).center()));
    // The new pace counts from the first picture past the click.
    const int before = ReadCounter(screen.Grab(window, video));
    ASSERT_TRUE(
        WaitUntil([&] { return ReadCounter(screen.Grab(window, video)) > before + 2; }, kPatience));
    const double fastPace = Pace(screen, window, video, 3000);
    EXPECT_NEAR(fastPace / normalPace, 2.0, 0.3) << fastPace << " against " << normalPace;

    // Stop brings the play button back.
    ASSERT_TRUE(click(ControlIn(grown.size(), kIdStop).center()));
    EXPECT_TRUE(WaitUntil(
        [&] { return DifferentPixels(screen.Grab(window, playButton), playLook) == 0; }, kPatience))
        << "the play button is shown after Stop";

    // Play by time from the search page's pickers: every channel plays, each in its pane.
    ASSERT_TRUE(click(TabCentre(kPageSearch)));
    ASSERT_TRUE(WaitUntil([&] { return screen.LitPixels(window, list) > 1000; }, kPatience));
    ASSERT_TRUE(click(playByTimeButton));
    QRect area;
    std::vector<int> shown;
    const bool allPlay = WaitUntil(
        [&] {
            area = VideoIn(screen.Size(window));
            shown = ReadPaneCounters(screen.Grab(window, area), 2);
            return std::all_of(shown.begin(), shown.end(), [](int n) { return n >= 0; });
        },
        kPatience);
    screen.Save(window, "play-time");
    ASSERT_TRUE(allPlay) << "four panes play: " << shown[0] << " " << shown[1] << " " << shown[2]
                         << " " << shown[3] << "\n"
                         << LogLines(log).join('\n').toStdString();
    const auto [low, high] = std::minmax_element(shown.begin(), shown.end());
    EXPECT_LE(*high - *low, 3) << "the channels play in step";

    // The close ends the player within 5 s while it plays.
    const qint64 took = CloseAndTime(x, player, window, kPatience);
    ASSERT_GE(took, 0) << "the window goes";
    EXPECT_LT(took, 5000) << "the close took " << took << " ms";
    ASSERT_TRUE(player.WaitForExit(kPatience));
    EXPECT_FALSE(player.Crashed());
    EXPECT_EQ(LogLines(log).size(), 2) << LogLines(log).join('\n').toStdString();
}
