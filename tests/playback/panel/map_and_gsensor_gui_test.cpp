// ctest: webengine
// The map window and the G-sensor panel inside a real main dialog, fed through the player
// page's messages as the workers send them: only the selected pane's track and samples, a
// fresh start when another pane is chosen, the map command's loads, both windows on the screen.
#include <QDir>
#include <QLineSeries>

#include "app/main_dlg.h"
#include "playback/grid/video_grid.h"
#include "shell/gsensor/gsensor_chart_dlg.h"
#include "shell/map/map_dlg.h"
#include "shell/map/web_view_ctrl.h"
#include "shell/map_track.h"
#include "shell/private_messages.h"
#include "tests/playback/panel/player_panel_fixture.h"
#include "tests/shell/map/map_page_probe.h"

namespace {

using maptest::PointCount;
using maptest::WaitForState;

class MapAndGSensor : public PlayerPanelTest {
  protected:
    void SetUp() override {
        g_loadedMapPage.clear();
        g_language = 1;
        PlayerPanelTest::SetUp();
        dlg_->OnTabPlayback();
        ASSERT_NE(Panel(), nullptr);
    }
    void TearDown() override {
        g_mapTracking = false;
        g_videoGrid.SelectPane(0);
        PlayerPanelTest::TearDown();
        g_language = 0;
    }
    CMapDlg* Map() { return dlg_->MapWindow(); }
    CWebViewCtrl* View() { return Map()->WebView(); }
    // The map command, as the menu's first item runs it; tracking starts with its timer.
    void OpenMap() {
        Panel()->OnGoogleMap();
        ASSERT_TRUE(QTest::qWaitFor([] { return g_mapTracking.load(); }, kStepPatienceMs));
        ASSERT_TRUE(QTest::qWaitFor([this] { return View()->IsReady(); }, kStepPatienceMs));
    }
    void PostPoint(int pane, double latitude, double longitude) {
        PostMapTrackPoint(Panel(), pane, longitude, latitude);
    }
    void SendGSensor(int pane, std::uint32_t base, std::uint32_t current) {
        GSensorRecord record{};
        qstrncpy(record.x, "x:0.25", sizeof record.x);
        qstrncpy(record.y, "y:-0.5", sizeof record.y);
        qstrncpy(record.z, "z:1.0", sizeof record.z);
        record.baseCounter = base;
        record.pane = pane;
        record.currentCounter = current;
        platform::SendMessage(Panel(), WM_GSENSOR_VALUES, reinterpret_cast<WPARAM>(&record), 0);
    }
};

TEST_F(MapAndGSensor, OnlyTheSelectedPanesTrackReachesTheMapAndASwitchClearsIt) {
    const QString cwd = QDir::currentPath();
    ASSERT_NO_FATAL_FAILURE(OpenMap());
    EXPECT_TRUE(Map()->isVisible());
    for (int i = 0; i < 40; ++i) {
        PostPoint(0, 22.6 + i * 0.001, 114.06 + i * 0.001);
        PostPoint(1, 40.0, 116.0);  // another pane playing beside it
    }
    platform::PostMessage(Panel(), WM_MAP_TRACK_CLEAR, PaneParam(1), 0);  // not ours
    QJsonObject state =
        WaitForState(View(), [](const QJsonObject& s) { return PointCount(s) >= 40; });
    ASSERT_EQ(PointCount(state), 40);
    const QJsonArray points = state.value("points").toArray();
    for (int i = 0; i < 40; ++i)
        EXPECT_DOUBLE_EQ(points[i].toArray()[0].toDouble(), 22.6 + i * 0.001) << i;
    EXPECT_TRUE(state.value("errors").toArray().isEmpty());

    // Choosing pane 1 starts its own track.
    g_videoGrid.SelectPane(1);
    PostPoint(0, 22.7, 114.1);
    PostPoint(1, 40.0, 116.0);
    state = WaitForState(View(), [](const QJsonObject& s) {
        return PointCount(s) == 1 && s.value("last").toArray()[0].toDouble() == 40.0;
    });
    EXPECT_EQ(PointCount(state), 1);
    EXPECT_EQ(state.value("last").toArray()[0].toDouble(), 40.0);

    // The map command loads its page every time; the current directory stays.
    const int loads = View()->LoadsStarted();
    Panel()->OnGoogleMap();
    Panel()->OnGoogleMap();
    EXPECT_EQ(View()->LoadsStarted(), loads + 2);
    EXPECT_EQ(QDir::currentPath(), cwd);
    EXPECT_TRUE(g_loadedMapPage.endsWith("/Map/GoogleMapEN.html"));
}

TEST_F(MapAndGSensor, OnlyTheSelectedPaneFeedsThePanel) {
    QTest::mouseClick(Panel()->Button(kIdGSensor), Qt::LeftButton);
    CGsensorChartDlg* panel = dlg_->GSensorPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    platform::SendMessage(Panel(), WM_GSENSOR_CLEAR, PaneParam(0), 0);
    for (std::uint32_t n = 11; n <= 20; ++n) {
        SendGSensor(0, 10, n);
        SendGSensor(1, 500, 500 + n);
    }
    SendGSensor(0, 10, 10);  // the first sample of a play is not drawn
    EXPECT_EQ(panel->SampleCount(), 10u);
    panel->Redraw();
    EXPECT_EQ(panel->Series(0)->at(0).y(), 0.25);
    EXPECT_EQ(panel->Series(1)->at(0).y(), -0.5);
    // Another pane's start leaves the chart; choosing that pane starts it afresh.
    platform::SendMessage(Panel(), WM_GSENSOR_CLEAR, PaneParam(1), 0);
    EXPECT_EQ(panel->SampleCount(), 10u);
    g_videoGrid.SelectPane(1);
    SendGSensor(1, 500, 530);
    EXPECT_EQ(panel->SampleCount(), 1u);
}

TEST_F(MapAndGSensor, PanelAndMapStayOnTheScreenBesideTheMainWindow) {
    dlg_->move(0, 0);
    ASSERT_TRUE(QTest::qWaitFor([this] { return dlg_->frameGeometry().left() == 0; }, 5000));
    dlg_->ShowGSensorPanel();
    dlg_->ShowMapPanel(QStringLiteral("car"), MapPosition{});
    CGsensorChartDlg* panel = dlg_->GSensorPanel();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Map()));
    const QRect screen = dlg_->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(panel->frameGeometry())) << "panel";
    EXPECT_TRUE(screen.contains(Map()->frameGeometry())) << "map";
    EXPECT_EQ(Map()->frameGeometry().left(), dlg_->frameGeometry().right() + 1);
    EXPECT_EQ(Map()->height(), dlg_->height());
    // Moved with the main window: glued to both its edges.
    dlg_->move(400, 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->frameGeometry().right() == 399; }, 5000));
    EXPECT_EQ(Map()->frameGeometry().left(), dlg_->frameGeometry().right() + 1);
    EXPECT_EQ(Map()->frameGeometry().top(), dlg_->frameGeometry().top());
}

}  // namespace
