// ctest: realtime
// One journey through the real korvane-player process: a fixture recording opened with the
// open button (the file dialog answered by the answer script), played, paused, stepped, a
// snapshot written, 4 and 9 panes, full screen on and off, and the close with the settings
// saved. The window is driven as a user would, by clicks and keys through xdotool at the
// places the panel's layout gives, and watched through the X server (geometry, pixels).
#include "playback/panel/panel_layout.h"
#include "tests/app/player_process.h"
#include "tests/app/player_screen.h"
#include "tests/playback/workers/play_stage.h"

using namespace player_test;

namespace {

// How long a step of the journey may take on a loaded machine; a passing step returns as soon
// as it is done. The close's own 5 s limit is the program's, not this.
constexpr int kPatience = 20000;

}  // namespace

TEST(PlayerJourney, OpenPlayPauseStepSnapshotPanesFullScreenAndClose) {
    PlayerFolder folder;
    ASSERT_TRUE(folder.Ready());
    folder.AddButtonImages();
    playtest::RecordingShape shape;
    shape.seconds = 20;
    shape.gps = false;
    const RecordingEntry recording = playtest::MakeRecording("journey_rec.qbv", shape);
    const QString script = folder.File("answers.txt");
    const QString log = folder.File("prompts.log");
    const QString snapshot = folder.File("snap.bmp");
    ASSERT_TRUE(AppendAnswer(script, "path " + QString::fromStdString(recording.path)));

    XServer x;
    Screen screen;
    PlayerProcess player(folder, InstanceName("journey"), 1080, PromptEnvironment(script, log));
    const std::optional<xcb_window_t> found = player.WaitForWindow(x);
    ASSERT_TRUE(found.has_value());
    xcb_window_t window = *found;
    // Full screen changes the window's flags, which makes Qt give it a new X window.
    auto Current = [&] {
        const std::vector<xcb_window_t> windows = x.WindowsOf(player.Pid());
        if (!windows.empty()) window = windows.front();
        return window;
    };
    const QRect normal = screen.Geometry(window);
    ASSERT_EQ(normal.size(), QSize(760, 738));
    ASSERT_TRUE(WaitForTabRow(screen, window, kPatience));

    // Clicks at a control's centre in the window as it is now.
    auto Click = [&](int controlId) {
        ASSERT_TRUE(ClickAt(window, ControlIn(screen.Size(window), controlId).center()));
    };
    QRect video = VideoIn(normal.size());
    const QRect quarter0(video.left() + 8, video.top() + 8, video.width() / 2 - 16,
                         video.height() / 2 - 16);
    ASSERT_TRUE(ClickAt(window, TabCentre(kPagePlayer)));
    ASSERT_FALSE(screen.Grab(window, video).isNull());
    ASSERT_TRUE(WaitUntil([&] { return screen.LitPixels(window, quarter0) == 0; }, kPatience))
        << "the player page shows an empty grid";

    // Open: the file dialog takes the script's answer and the recording plays in pane 0.
    Click(kIdOpen);
    ASSERT_TRUE(WaitUntil([&] { return LogLines(log).size() == 1; }, kPatience));
    EXPECT_TRUE(LogLines(log)[0].startsWith("open\t"));
    EXPECT_TRUE(LogLines(log)[0].endsWith("path " + QString::fromStdString(recording.path)));
    const bool shown = WaitUntil(
        [&] {
            const QSize now = screen.Size(window);
            return now != normal.size() && screen.LitPixels(window, VideoIn(now)) > 1000;
        },
        kPatience);
    ASSERT_TRUE(shown) << "pictures are shown";
    // The window has grown to the picture size the worker reported, and is then centred: the
    // place counts once it holds still.
    QRect grown;
    ASSERT_TRUE(WaitForSteadyGeometry(screen, window, grown, kPatience));
    video = VideoIn(grown.size());

    // Pause (in the play button's place while playing): once the frame in flight is drawn
    // the picture stays for two seconds; Play moves it on; paused again, a step.
    Click(kIdPause);
    QImage paused;
    ASSERT_TRUE(WaitForStill(screen, window, video, kPatience, &paused)) << "the picture stops";
    // The hold is what is looked at: two seconds of it, a look every 250 ms.
    QElapsedTimer still;
    still.start();
    while (still.elapsed() < 2000) {
        QTest::qWait(250);
        const QImage now = screen.Grab(window, video);
        ASSERT_EQ(DifferentPixels(now, paused), 0) << "after " << still.elapsed() << " ms";
    }
    Click(kIdPlay);
    EXPECT_TRUE(WaitUntil([&] { return DifferentPixels(screen.Grab(window, video), paused) > 0; },
                          kPatience))
        << "playing again moves the picture";
    Click(kIdPause);
    ASSERT_TRUE(WaitForStill(screen, window, video, kPatience)) << "paused again";
    Click(kIdStep);
    EXPECT_TRUE(WaitUntil([&] { return screen.LitPixels(window, video) > 1000; }, kPatience));

    // Snapshot: the save dialog answered with a .bmp path, the file written, play resumed.
    ASSERT_TRUE(AppendAnswer(script, "path " + snapshot));
    Click(kIdSnap);
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(snapshot).size() > 54; }, kPatience))
        << LogLines(log).join('\n').toStdString();
    QFile bmp(snapshot);
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    EXPECT_EQ(bmp.read(2), QByteArray("BM"));
    ASSERT_EQ(LogLines(log).size(), 2) << LogLines(log).join('\n').toStdString();
    EXPECT_TRUE(LogLines(log)[1].startsWith("save\t"));

    // Window count: 4 panes, the picture in the top-left quarter; then 9 panes, the picture
    // in the top-left ninth, the middle pane black.
    const QRect quarter3(video.left() + video.width() / 2 + 8, video.top() + video.height() / 2 + 8,
                         video.width() / 2 - 16, video.height() / 2 - 16);
    const QRect ninthCentre(video.left() + video.width() / 3 + 8,
                            video.top() + video.height() / 3 + 8, video.width() / 3 - 16,
                            video.height() / 3 - 16);
    const QRect ninth0(video.left() + 8, video.top() + 8, video.width() / 3 - 16,
                       video.height() / 3 - 16);
    // The keys go to the menu once it is shown.
    Click(kIdWindowCount);
    ASSERT_TRUE(KeysToPopup(x, player.Pid(), {"Down", "Return"}, kPatience));  // 4 windows
    ASSERT_TRUE(WaitUntil(
        [&] {
            return screen.LitPixels(window, quarter3) == 0 &&
                   screen.LitPixels(window, ninthCentre) > 100;
        },
        kPatience))
        << "four panes, pane 0 at the top left";
    Click(kIdWindowCount);
    ASSERT_TRUE(KeysToPopup(x, player.Pid(), {"Down", "Down", "Return"}, kPatience));  // 9
    ASSERT_TRUE(WaitUntil(
        [&] {
            return screen.LitPixels(window, ninthCentre) == 0 &&
                   screen.LitPixels(window, ninth0) > 100;
        },
        kPatience))
        << "nine panes, pane 0 at the top left";

    // Full screen on and off: the window covers the screen, then comes back where it was.
    Click(kIdScreen);
    ASSERT_TRUE(WaitUntil([&] { return screen.Geometry(Current()).size() == QSize(1920, 1080); },
                          kPatience))
        << screen.Geometry(window).width() << "x" << screen.Geometry(window).height();
    // In full screen the panel is laid out over the whole screen: the button is where that
    // layout puts it, once the new window has drawn it.
    const QRect screenButton = PanelControlRects(1920, 1080, false).at(kIdScreen);
    ASSERT_TRUE(
        WaitUntil([&] { return screen.LitPixels(Current(), screenButton) > 20; }, kPatience) &&
        WaitForStill(screen, Current(), screenButton, kPatience))
        << "the full-screen window shows the panel";
    ASSERT_TRUE(ClickAt(Current(), screenButton.center()));
    ASSERT_TRUE(WaitUntil([&] { return screen.Geometry(Current()) == grown; }, kPatience))
        << "left full screen at " << screen.Geometry(Current()).x() << ","
        << screen.Geometry(Current()).y() << ", was at " << grown.x() << "," << grown.y();

    // The close ends the player within 5 s with its settings on disk.
    QElapsedTimer closing;
    closing.start();
    x.Close(Current());
    // The window goes once every pane has stopped; the process then ends.
    ASSERT_TRUE(WaitUntil([&] { return x.WindowsOf(player.Pid()).empty(); }, kPatience));
    EXPECT_LT(closing.elapsed(), 5000) << "the close took " << closing.elapsed() << " ms";
    ASSERT_TRUE(player.WaitForExit(kPatience));
    EXPECT_FALSE(player.Crashed());
    EXPECT_TRUE(QFileInfo(folder.File("Vevavuviz.dat")).size() > 0);
    EXPECT_EQ(LogLines(log).size(), 2) << "no message box came up";
}
