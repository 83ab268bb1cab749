// One journey through the real korvane-player process: a fixture recording opened with the
// open button (the file dialog answered by the answer script), played, paused, stepped, a
// snapshot written, 4 and 9 panes, full screen on and off, and the close with the settings
// saved. The window is driven as a user would, by clicks and keys through xdotool at the
// places the panel's layout gives, and watched through the X server (geometry, pixels). The
// pause's hold and the close's time are player_journey_gui_test.cpp's.
#include "tests/playback/panel/player_journey.h"

using namespace player_test;

TEST_F(PlayerJourney, OpenPlayPauseStepSnapshotPanesFullScreenAndClose) {
    ASSERT_NO_FATAL_FAILURE(Start("views-journey"));
    ASSERT_NO_FATAL_FAILURE(Open());
    const QString snapshot = folder_.File("snap.bmp");

    // Pause: the picture stops; Play moves it on; paused again, a step.
    Click(kIdPause);
    QImage paused;
    ASSERT_TRUE(WaitForStill(screen_, window_, video_, kPatience, &paused)) << "the picture stops";
    Click(kIdPlay);
    EXPECT_TRUE(WaitUntil(
        [&] { return DifferentPixels(screen_.Grab(window_, video_), paused) > 0; }, kPatience))
        << "playing again moves the picture";
    Click(kIdPause);
    ASSERT_TRUE(WaitForStill(screen_, window_, video_, kPatience)) << "paused again";
    Click(kIdStep);
    EXPECT_TRUE(WaitUntil([&] { return screen_.LitPixels(window_, video_) > 1000; }, kPatience));

    // Snapshot: the save dialog answered with a .bmp path, the file written, play resumed.
    ASSERT_TRUE(AppendAnswer(script_, "path " + snapshot));
    Click(kIdSnap);
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo(snapshot).size() > 54; }, kPatience))
        << LogLines(log_).join('\n').toStdString();
    QFile bmp(snapshot);
    ASSERT_TRUE(bmp.open(QIODevice::ReadOnly));
    EXPECT_EQ(bmp.read(2), QByteArray("BM"));
    ASSERT_EQ(LogLines(log_).size(), 2) << LogLines(log_).join('\n').toStdString();
    EXPECT_TRUE(LogLines(log_)[1].startsWith("save\t"));

    // Window count: 4 panes, the picture in the top-left quarter; then 9 panes, the picture
    // in the top-left ninth, the middle pane black.
    const QRect& video = video_;
    const QRect quarter3(video.left() + video.width() / 2 + 8, video.top() + video.height() / 2 + 8,
                         video.width() / 2 - 16, video.height() / 2 - 16);
    const QRect ninthCentre(video.left() + video.width() / 3 + 8,
                            video.top() + video.height() / 3 + 8, video.width() / 3 - 16,
                            video.height() / 3 - 16);
    const QRect ninth0(video.left() + 8, video.top() + 8, video.width() / 3 - 16,
                       video.height() / 3 - 16);
    // The keys go to the menu once it is shown.
    Click(kIdWindowCount);
    ASSERT_TRUE(KeysToPopup(x_, player_->Pid(), {"Down", "Return"}, kPatience));  // 4 windows
    ASSERT_TRUE(WaitUntil(
        [&] {
            return screen_.LitPixels(window_, quarter3) == 0 &&
                   screen_.LitPixels(window_, ninthCentre) > 100;
        },
        kPatience))
        << "four panes, pane 0 at the top left";
    Click(kIdWindowCount);
    ASSERT_TRUE(KeysToPopup(x_, player_->Pid(), {"Down", "Down", "Return"}, kPatience));  // 9
    ASSERT_TRUE(WaitUntil(
        [&] {
            return screen_.LitPixels(window_, ninthCentre) == 0 &&
                   screen_.LitPixels(window_, ninth0) > 100;
        },
        kPatience))
        << "nine panes, pane 0 at the top left";

    // Full screen on and off: the window covers the screen, then comes back where it was.
    Click(kIdScreen);
    ASSERT_TRUE(WaitUntil([&] { return screen_.Geometry(Current()).size() == QSize(1920, 1080); },
                          kPatience))
        << screen_.Geometry(window_).width() << "x" << screen_.Geometry(window_).height();
    // In full screen the panel is laid out over the whole screen: the button is where that
    // layout puts it, once the new window has drawn it.
    const QRect screenButton = PanelControlRects(1920, 1080, false).at(kIdScreen);
    ASSERT_TRUE(
        WaitUntil([&] { return screen_.LitPixels(Current(), screenButton) > 20; }, kPatience) &&
        WaitForStill(screen_, Current(), screenButton, kPatience))
        << "the full-screen window shows the panel";
    ASSERT_TRUE(ClickAt(Current(), screenButton.center()));
    ASSERT_TRUE(WaitUntil([&] { return screen_.Geometry(Current()) == grown_; }, kPatience))
        << "left full screen at " << screen_.Geometry(Current()).x() << ","
        << screen_.Geometry(Current()).y() << ", was at " << grown_.x() << "," << grown_.y();

    // The close ends the player with its settings on disk.
    EXPECT_GE(CloseAndExpectSettings(2), 0);
}
