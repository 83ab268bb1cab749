// The cut of a marked range through the real korvane-player process: a fixture recording
// opened with the open button and playing, the cut button shows the strip, Add Point from its
// menu, pause, Add Point again, then the back-up as a recording file and as AVI into a folder
// the answer script gives; the files carry the cut's names and the frames of the range.
#include "media/container/zr_file.h"
#include "playback/panel/panel_layout.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/converter/avi_reader.h"
#include "tests/playback/workers/play_stage.h"

using namespace player_test;

namespace {

constexpr int kPatience = 20000;

QStringList Outputs(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
}

}  // namespace

TEST(CutJourney, MarkARangeWhilePlayingAndBackItUpAsRecordingFileAndAvi) {
    PlayerFolder folder;
    ASSERT_TRUE(folder.Ready());
    folder.AddButtonImages();
    playtest::RecordingShape shape;
    shape.seconds = 30;
    shape.keyInterval = 50;
    shape.gps = false;
    shape.counter = true;  // how far play has gone is read from the picture
    const RecordingEntry recording = playtest::MakeRecording("cutjourney_rec.qbv", shape);
    const QString script = folder.File("answers.txt");
    const QString log = folder.File("prompts.log");
    const QString out = folder.File("cuts");
    QDir().mkpath(out);
    ASSERT_TRUE(AppendAnswer(script, "path " + QString::fromStdString(recording.path)));

    XServer x;
    PlayerProcess player(folder, InstanceName("cutjourney"), 1080, PromptEnvironment(script, log));
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    ASSERT_TRUE(found.has_value());
    const xcb_window_t window = *found;
    Screen screen;
    ASSERT_TRUE(WaitForTabRow(screen, window, kPatience));
    ASSERT_TRUE(ClickAt(window, TabCentre(kPagePlayer)));
    // The inside of the first of the grid's panes, black while nothing plays.
    const QRect grid = ControlIn(kWindowOfLayout, kIdVideoArea);
    const QRect firstPane(grid.left() + 12, grid.top() + 12, grid.width() / 2 - 24,
                          grid.height() / 2 - 24);
    ASSERT_TRUE(WaitUntil([&] { return screen.LitPixels(window, firstPane) == 0; }, kPatience))
        << "the player page shows its empty grid";

    // Open and play; the window grows to the picture and holds still.
    ASSERT_TRUE(ClickAt(window, ControlIn(kWindowOfLayout, kIdOpen).center()));
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() == 1; }, kPatience));
    QRect grown;
    ASSERT_TRUE(WaitUntil([&] { return screen.Size(window) != kWindowOfLayout; }, kPatience));
    ASSERT_TRUE(WaitForSteadyGeometry(screen, window, grown, kPatience, 800));
    const QSize size = grown.size();

    // The cut button shows the strip.
    ASSERT_TRUE(ShowCutStrip(screen, window, size, kPatience)) << "the strip is shown";
    const QRect strip = ControlIn(size, kIdCutSlider, true);
    // The keys go to the menu once it is shown; the next step comes once it has gone.
    auto StripMenu = [&](const QStringList& keys) {
        return StripMenuKeys(x, player.Pid(), window, size, keys, kPatience);
    };
    // Add Point: the begin mark, shown on the strip.
    const QImage unmarked = screen.Grab(window, strip);
    ASSERT_TRUE(StripMenu({"Down", "Return"}));
    ASSERT_TRUE(WaitUntil([&] { return DifferentPixels(screen.Grab(window, strip), unmarked) > 0; },
                          kPatience));
    // The range: three seconds of the recording's play on from the begin mark.
    const QRect picture = VideoIn(size, true);
    int marked = -1;
    ASSERT_TRUE(WaitUntil([&] { return (marked = ReadCounter(screen.Grab(window, picture))) >= 0; },
                          kPatience));
    const int threeSeconds = 3 * 25;  // 25 pictures a second
    ASSERT_TRUE(WaitUntil(
        [&] { return ReadCounter(screen.Grab(window, picture)) >= marked + threeSeconds; },
        kPatience))
        << "play goes on from " << marked;
    ASSERT_TRUE(ClickAt(window, ControlIn(size, kIdPause, true).center()));  // the picture holds
    ASSERT_TRUE(WaitForStill(screen, window, VideoIn(size, true), kPatience));
    const QImage oneMark = screen.Grab(window, strip);
    ASSERT_TRUE(StripMenu({"Down", "Return"}));  // Add Point: the end mark
    ASSERT_TRUE(WaitUntil([&] { return DifferentPixels(screen.Grab(window, strip), oneMark) > 0; },
                          kPatience));

    // A look at the strip with both marks.
    screen.Save(window, "cut_strip");

    // Back up (Add Point is greyed, so Down lands on it), the folder from the script, the
    // finished message answered.
    ASSERT_TRUE(AppendAnswer(script, "path " + out));
    ASSERT_TRUE(AppendAnswer(script, "ok"));
    ASSERT_TRUE(StripMenu({"Down", "Return"}));
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QStringList names = Outputs(out);
            return names.size() == 1 && names[0].endsWith(".qbv");
        },
        kPatience))
        << Outputs(out).join(' ').toStdString() << LogLines(log).join('\n').toStdString();
    ASSERT_TRUE(AppendAnswer(script, "path " + out));
    ASSERT_TRUE(AppendAnswer(script, "ok"));
    ASSERT_TRUE(StripMenu({"Down", "Down", "Return"}));
    ASSERT_TRUE(WaitUntil([&] { return Outputs(out).size() == 2; }, kPatience))
        << Outputs(out).join(' ').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() >= 5; }, kPatience));
    const QStringList lines = LogLines(log);
    EXPECT_TRUE(lines[1].startsWith("folder\t")) << lines[1].toStdString();
    EXPECT_TRUE(lines[2].startsWith("message\t")) << lines[2].toStdString();
    EXPECT_TRUE(lines[4].startsWith("message\t")) << lines[4].toStdString();

    // Names: the bus text of the file's title, the channel and the begin's stamp.
    const QStringList names = Outputs(out);
    const QString avi = names[0], qbv = names[1];
    ASSERT_TRUE(avi.endsWith(".avi") && qbv.endsWith(".qbv")) << names.join(' ').toStdString();
    const QString stamp = avi.chopped(4);
    const QString bus =
        QFileInfo(QString::fromStdString(recording.path)).completeBaseName().section(u'_', 0, 0);
    EXPECT_EQ(qbv, bus + "_CH01" + stamp + ".qbv");
    EXPECT_EQ(stamp.size(), 14);

    // The recording file holds the frames from the key frame at or before the begin, the AVI
    // the same pictures.
    MediaFileHandle* h = ZR_FileOpen((out + "/" + qbv).toStdWString().c_str(), 0, kZrFileRead);
    ASSERT_NE(h, nullptr);
    const DWORD frames = ZR_FileGetVideoFrameCount(h);
    EXPECT_GT(frames, 25u);  // more than a second between the marks
    EXPECT_LT(frames, 30u * 25);
    EXPECT_EQ(ZR_FileGetChannel(h), 0);
    EXPECT_EQ((ZR_FileGetStartTime(h) - recording.result.start) % 2, 0u) << "on a key frame";
    ZR_FileClose(h);
    testavi::Avi read = testavi::ReadAvi((out + "/" + avi).toStdString());
    const testavi::Stream* video = read.Find(AVMEDIA_TYPE_VIDEO);
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->packets.size(), frames);
    EXPECT_TRUE(video->keys.front());

    x.Close(window);
    ASSERT_TRUE(WaitUntil([&] { return x.WindowsOf(player.Pid()).empty(); }, kPatience));
    ASSERT_TRUE(player.WaitForExit(kPatience));
    EXPECT_FALSE(player.Crashed());
}
