// ctest: realtime
// The timed steps of the journey through the real korvane-player process (the rest of it is
// player_views_journey_gui_test.cpp's): a fixture recording opened with the open button,
// played and paused, the paused picture held for two seconds, played again, and the close
// ending the player within 5 s with the settings saved.
#include "tests/playback/panel/player_journey.h"

using namespace player_test;

TEST_F(PlayerJourney, OpenPlayPauseHoldAndCloseWithinFiveSeconds) {
    ASSERT_NO_FATAL_FAILURE(Start("journey"));
    ASSERT_NO_FATAL_FAILURE(Open());

    // Pause (in the play button's place while playing): once the frame in flight is drawn
    // the picture stays for two seconds; Play moves it on.
    Click(kIdPause);
    QImage paused;
    ASSERT_TRUE(WaitForStill(screen_, window_, video_, kPatience, &paused)) << "the picture stops";
    // The hold is what is looked at: two seconds of it, a look every 250 ms.
    QElapsedTimer still;
    still.start();
    while (still.elapsed() < 2000) {
        QTest::qWait(250);
        const QImage now = screen_.Grab(window_, video_);
        ASSERT_EQ(DifferentPixels(now, paused), 0) << "after " << still.elapsed() << " ms";
    }
    Click(kIdPlay);
    EXPECT_TRUE(WaitUntil(
        [&] { return DifferentPixels(screen_.Grab(window_, video_), paused) > 0; }, kPatience))
        << "playing again moves the picture";

    // The close ends the player within 5 s with its settings on disk.
    const qint64 took = CloseAndExpectSettings(1);
    ASSERT_GE(took, 0);
    EXPECT_LT(took, 5000) << "the close took " << took << " ms";
}
