// ctest: webengine
// A user's journey: a recording with GPS plays in the player, the user opens the map from the
// map menu, and the track is drawn as it plays, up to the recording's last GPS point.
#include "shell/map/map_dlg.h"
#include "shell/map/web_view_ctrl.h"
#include "shell/map_track.h"
#include "tests/playback/panel/player_panel_fixture.h"
#include "tests/shell/map/map_page_probe.h"

namespace {

using maptest::PointCount;
using maptest::WaitForState;

class MapJourney : public PlayerPanelTest {
  protected:
    void SetUp() override {
        g_loadedMapPage.clear();
        PlayerPanelTest::SetUp();
    }
    void TearDown() override {
        g_mapTracking = false;
        PlayerPanelTest::TearDown();
    }
};

TEST_F(MapJourney, TheTrackGrowsAsItPlaysAndEndsOnTheLastGpsPoint) {
    playtest::RecordingShape shape;
    shape.width = 176;
    shape.height = 144;
    // Long enough to be still playing once a loaded machine has shown the map's page.
    shape.seconds = 12;
    const RecordingEntry recording = playtest::MakeRecording("map_journey_rec.qbv", shape);
    ASSERT_NO_FATAL_FAILURE(OpenAndPlay(recording, 500));

    // The map menu, and its first item.
    QTest::mouseClick(Panel()->Button(kIdMap), Qt::LeftButton);
    ASSERT_TRUE(Panel()->LastMenu());
    QAction* google = Panel()->LastMenu()->actions().value(0);
    ASSERT_NE(google, nullptr);
    google->trigger();
    CMapDlg* map = dlg_->MapWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(map));
    ASSERT_TRUE(QTest::qWaitFor([] { return g_mapTracking.load(); }, kStepPatienceMs));

    // Drawn as it plays: some points while the recording still runs.
    QJsonObject state =
        WaitForState(map->WebView(), [](const QJsonObject& s) { return PointCount(s) > 0; });
    EXPECT_GT(PointCount(state), 0);
    EXPECT_TRUE(Pane0().HasVideoWorker());

    // Every frame carries a point; the last is the recording's last frame's.
    const int lastFrame = shape.seconds * 25 - 1;
    const double minutes = std::round((58.4608 + lastFrame * 0.0001) * 1e4) / 1e4;
    const double latitude = 31 + minutes / 60;
    const double longitude = 118 + (minutes - 10) / 60;
    state = WaitForState(map->WebView(), [&](const QJsonObject& s) {
        const QJsonArray last = s.value("last").toArray();
        return last.size() == 2 && std::abs(last[0].toDouble() - latitude) < 1e-9 &&
               std::abs(last[1].toDouble() - longitude) < 1e-9;
    });
    const QJsonArray last = state.value("last").toArray();
    ASSERT_EQ(last.size(), 2);
    EXPECT_NEAR(last[0].toDouble(), latitude, 1e-9);
    EXPECT_NEAR(last[1].toDouble(), longitude, 1e-9);
    EXPECT_EQ(state.value("name").toString(), GetLastFileName());
    EXPECT_TRUE(state.value("errors").toArray().isEmpty());
    EXPECT_EQ(map->WebView()->ScriptErrors(), 0);
}

// A recorder writes its fix into every picture; the map takes each fix once, so two minutes
// with a new fix each second are 120 points, well inside the 450 points of one track.
TEST_F(MapJourney, TwoMinutesWithAFixEachSecondKeep120Points) {
    playtest::RecordingShape shape;
    shape.width = 176;
    shape.height = 144;
    shape.seconds = 120;
    shape.voice = false;
    shape.gpsPerSecond = true;
    const RecordingEntry recording = playtest::MakeRecording("map_journey_120s.qbv", shape);

    // The map is open before the recording starts, so that every second reaches it.
    dlg_->OnTabPlayback();
    ASSERT_NE(Panel(), nullptr);
    QTest::mouseClick(Panel()->Button(kIdMap), Qt::LeftButton);
    ASSERT_TRUE(Panel()->LastMenu());
    Panel()->LastMenu()->actions().value(0)->trigger();
    CMapDlg* map = dlg_->MapWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(map));
    ASSERT_TRUE(QTest::qWaitFor([] { return g_mapTracking.load(); }, kStepPatienceMs));
    ASSERT_NO_FATAL_FAILURE(OpenAndPlay(recording, 0));

    const double minutes = std::round((58.4608 + 119 * 0.0001) * 1e4) / 1e4;
    const double latitude = 31 + minutes / 60;
    QJsonObject state = WaitForState(
        map->WebView(),
        [&](const QJsonObject& s) {
            const QJsonArray last = s.value("last").toArray();
            return last.size() == 2 && std::abs(last[0].toDouble() - latitude) < 1e-9;
        },
        (shape.seconds + 60) * 1000);
    // The last second's pictures carry the same fix: nothing more comes after it.
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return Pane0().position >= 119960 || !Pane0().HasVideoWorker(); }, kStepPatienceMs));
    state = WaitForState(map->WebView(), [](const QJsonObject&) { return true; });
    EXPECT_EQ(PointCount(state), 120);
    // One point per second, in order.
    const QJsonArray points = state.value("points").toArray();
    for (int i = 1; i < points.size(); ++i)
        ASSERT_GT(points[i].toArray()[0].toDouble(), points[i - 1].toArray()[0].toDouble()) << i;
    EXPECT_EQ(map->WebView()->ScriptErrors(), 0);
}

}  // namespace
