// ctest: webengine
// The map window on the real web engine under Xvfb, with no network: the page's state is read
// back with runJavaScript, since a grab of the view shows nothing there.
#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTcpServer>
#include <cstdio>

#include "shell/map/map_dlg.h"
#include "shell/map/map_script.h"
#include "shell/map_track.h"
#include "shell/settings.h"
#include "tests/shell/map/map_page_probe.h"

namespace {

using namespace maptest;

// The page path, language, tile address and last file name are program-wide, so each test starts
// from set values: English, no tiles, the name "car". A test that needs others changes them after
// SetUp and before it shows its map.
class MapViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_loadedMapPage.clear();
        g_language = 1;
        g_mapTileUrl.clear();
        SetLastFileName("car");
    }
    void TearDown() override {
        g_language = 0;
        g_mapTileUrl.clear();
        SetLastFileName("car");
    }
    // A shown map window whose first page has loaded.
    std::unique_ptr<CMapDlg> ShownMap() {
        auto map = std::make_unique<CMapDlg>();
        map->show();
        // EXPECT and not ASSERT, since ASSERT returns without a value and cannot stand in a
        // function that returns one. After a timeout the test goes on with a map that is not
        // ready.
        EXPECT_TRUE(QTest::qWaitFor([&] { return map->WebView()->IsReady(); }, kPatienceMs));
        return map;
    }
};

TEST_F(MapViewTest, TheFirstShowLoadsTheLanguagesPageByItsAbsolutePath) {
    const QString cwd = QDir::currentPath();
    // A map window never shown starts no web engine, and a language switch leaves it so.
    CMapDlg unseen;
    unseen.ReloadForLanguage();
    // The web view is made by the first show, so a null pointer here proves that the language
    // switch did not start one.
    EXPECT_EQ(unseen.WebView(), nullptr);

    std::unique_ptr<CMapDlg> map = ShownMap();
    const QString expected =
        QDir(QCoreApplication::applicationDirPath()).filePath("Map/GoogleMapEN.html");
    EXPECT_EQ(g_loadedMapPage, expected);
    EXPECT_TRUE(QFileInfo(g_loadedMapPage).isAbsolute());
    EXPECT_EQ(map->WebView()->LoadsStarted(), 1);
    EXPECT_TRUE(map->WebView()->NoticeText().isEmpty());
    const QJsonObject state = PageState(map->WebView());
    EXPECT_EQ(state.value("language").toString(), "en");
    EXPECT_EQ(state.value("kind").toString(), "google");
    EXPECT_EQ(PointCount(state), 0);
    EXPECT_TRUE(state.value("errors").toArray().isEmpty());
    // Hidden and shown again: the page stays.
    map->hide();
    map->show();
    // Still 1: the second show finds the page loaded and must not load it again, which would lose
    // the page's state.
    EXPECT_EQ(map->WebView()->LoadsStarted(), 1);
    EXPECT_EQ(QDir::currentPath(), cwd);
}

TEST_F(MapViewTest, NamesArriveExactAndCutWithNoScriptError) {
    std::unique_ptr<CMapDlg> map = ShownMap();
    const QString cjk70 = QString(70, QChar(0x7EA2));
    // Each name would break out of a script literal, break the script or be too long if it were
    // pasted in unescaped. Two of them try to leave a trace in kvMap, which the name and errors
    // checks would show.
    const QString names[] = {
        QStringLiteral("a'b"),
        QStringLiteral("back\\slash"),
        QStringLiteral("say \"hi\""),
        QStringLiteral("</script><script>kvMap.name='owned'</script>"),
        QStringLiteral("line\nfeed"),
        QString::fromUtf16(u"sep\u2028par\u2029end"),
        QStringLiteral("');kvMap.errors.push('injected');('"),
        cjk70,
    };
    int count = 0;
    for (const QString& name : names) {
        SetLastFileName(name);
        map->AddHistoryPoint(22.5 + count * 0.001, 114.0 + count * 0.001);
        ++count;
        // Cutting by UTF-16 units equals cutting by characters here, because no name holds a
        // surrogate pair. A name with one needs another expectation.
        const QString expected = name.left(kMapNameChars);
        // Scripts run asynchronously, so the point count tells when this name's script has run;
        // name and errors are then read from that same state.
        const QJsonObject state = WaitForState(
            map->WebView(), [&](const QJsonObject& s) { return PointCount(s) == count; });
        EXPECT_EQ(PointCount(state), count);
        EXPECT_EQ(state.value("name").toString(), expected);
        EXPECT_TRUE(state.value("errors").toArray().isEmpty()) << name.toStdString();
    }
    // Ties the constant to its number: of the 70 characters, 63 arrive.
    EXPECT_EQ(QString(63, QChar(0x7EA2)), cjk70.left(kMapNameChars));
    EXPECT_EQ(map->WebView()->ScriptErrors(), 0);
}

TEST_F(MapViewTest, PointsQueuedDuringTheLoadArriveInOrderUpToTheBound) {
    CMapDlg map;
    map.show();
    // Nothing has waited on the event loop since show(), so the load cannot have been reported as
    // ended. The points below therefore all go to the queue, not straight to the page.
    ASSERT_FALSE(map.WebView()->IsReady());
    const int posted = 2000;
    for (int i = 0; i < posted; ++i) map.AddHistoryPoint(30.0 + i * 1e-5, 110.0 + i * 1e-5);
    // Two bounds apply: the window keeps its own copy of the track up to kKeptPoints, while the
    // script queue holds up to kDefaultBound scripts for the page.
    EXPECT_EQ(map.KeptPoints(), CMapDlg::kKeptPoints);
    const int bound = static_cast<int>(MapScriptQueue::kDefaultBound);
    // Waiting for "at least" lets a page with too many points end the wait as well; the assertion
    // below then tells the two apart.
    const QJsonObject state =
        WaitForState(map.WebView(), [&](const QJsonObject& s) { return PointCount(s) >= bound; });
    ASSERT_EQ(PointCount(state), bound);
    // The newest points, oldest first.
    const QJsonArray points = state.value("points").toArray();
    for (int i = 0; i < bound; ++i) {
        // Index of the point as posted. Were the bound 500, the page's point 0 would be the posted
        // point 1500 and its last, 499, the posted point 1999.
        const int sent = posted - bound + i;
        // ASSERT stops at the first wrong point; one lost point shifts all later ones and would
        // otherwise report each of them.
        ASSERT_DOUBLE_EQ(points[i].toArray()[0].toDouble(), 30.0 + sent * 1e-5) << i;
        ASSERT_DOUBLE_EQ(points[i].toArray()[1].toDouble(), 110.0 + sent * 1e-5) << i;
    }
    EXPECT_TRUE(state.value("errors").toArray().isEmpty());
}

TEST_F(MapViewTest, AClearDropsThePointsBeforeIt) {
    CMapDlg map;
    map.show();
    // These ten are still queued when the clear comes, so they must never reach the page.
    for (int i = 0; i < 10; ++i) map.AddHistoryPoint(30.0 + i, 110.0);
    map.ClearHistoryLines();
    for (int i = 0; i < 3; ++i) map.AddHistoryPoint(40.0 + i, 120.0);
    EXPECT_EQ(map.KeptPoints(), 3u);
    EXPECT_EQ(map.WebView()->QueuedScripts(), 4u);  // the clear and three points
    const QJsonObject state =
        WaitForState(map.WebView(), [](const QJsonObject& s) { return PointCount(s) == 3; });
    ASSERT_EQ(PointCount(state), 3);
    EXPECT_DOUBLE_EQ(state.value("points").toArray()[0].toArray()[0].toDouble(), 40.0);
    // Cleared on the page too: a later clear empties the shown track.
    map.ClearHistoryLines();
    EXPECT_EQ(PointCount(WaitForState(map.WebView(),
                                      [](const QJsonObject& s) { return PointCount(s) == 0; })),
              0);
}

TEST_F(MapViewTest, ClosingTheWindowClearsTheTrackAndStopsTracking) {
    std::unique_ptr<CMapDlg> map = ShownMap();
    g_mapTracking = true;
    map->AddHistoryPoint(1, 2);
    // The point has to be on the page before the window closes; otherwise the count of 0 below
    // would hold without any clear.
    WaitForState(map->WebView(), [](const QJsonObject& s) { return PointCount(s) == 1; });
    map->close();
    EXPECT_FALSE(map->isVisible());
    EXPECT_FALSE(g_mapTracking);
    EXPECT_EQ(PointCount(WaitForState(map->WebView(),
                                      [](const QJsonObject& s) { return PointCount(s) == 0; })),
              0);
}

TEST_F(MapViewTest, WithoutATileAddressThePageAsksNoServer) {
    // Made before the map, so that the interceptor is in place when the page starts to load, and
    // destroyed after it.
    RequestCounter requests;
    std::unique_ptr<CMapDlg> map = ShownMap();
    for (int i = 0; i < 20; ++i) map->AddHistoryPoint(22.6 + i * 0.01, 114.06 + i * 0.01);
    const QJsonObject state =
        WaitForState(map->WebView(), [](const QJsonObject& s) { return PointCount(s) == 20; });
    EXPECT_EQ(PointCount(state), 20);
    EXPECT_TRUE(state.value("tileUrl").toString().isEmpty());
    // Read only after all 20 points are on the page, so requests made while drawing the track
    // would have been counted too.
    EXPECT_EQ(requests.remote.load(), 0);
}

// Milliseconds from a map window's start to the end of its page's load.
qint64 LoadTime(CMapDlg& map) {
    QElapsedTimer clock;
    clock.start();
    map.show();
    // The load's end counts here, successful or not. A timeout gives -1, which the callers' check
    // for at least 0 turns into a failure.
    return QTest::qWaitFor([&] { return map.WebView()->LoadsEnded() > 0; }, kPatienceMs)
               ? clock.elapsed()
               : -1;
}

TEST_F(MapViewTest, AnUnreachableTileServerNeitherHoldsTheLoadNorTheTrack) {
    // The same load without tiles, on this machine now.
    qint64 plain = 0;
    {
        // The block destroys this window before the second is made, so the two loads do not run
        // side by side.
        CMapDlg map;
        plain = LoadTime(map);
        ASSERT_GE(plain, 0);
    }
    g_loadedMapPage.clear();
    QTcpServer probe;
    // Listening without a port number lets the system choose a free one. Once the server is
    // closed, connections to that port on this machine are refused.
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();  // nothing listens there now
    // Only %1 is filled in here; {z}, {x} and {y} stay as they are in the address, and the page
    // must report it back unchanged.
    g_mapTileUrl = QStringLiteral("http://127.0.0.1:%1/{z}/{x}/{y}.png").arg(port);
    RequestCounter requests;
    CMapDlg map;
    // Added before the first show, when there is no web view yet: the window has to keep both
    // points and hand them to the page later.
    map.AddHistoryPoint(22.6, 114.06);
    map.AddHistoryPoint(22.61, 114.07);
    const qint64 withTiles = LoadTime(map);
    ASSERT_GE(withTiles, 0);
    std::printf("map page load: %lld ms plain, %lld ms with the unreachable tile server\n",
                static_cast<long long>(plain), static_cast<long long>(withTiles));
    // The allowance covers a busy machine: with a plain load of 800 ms, the load with tiles may
    // take up to 5800 ms.
    EXPECT_LT(withTiles, plain + 5000);  // the load does not wait for the tiles
    EXPECT_TRUE(map.WebView()->IsReady());
    const QJsonObject state =
        WaitForState(map.WebView(), [](const QJsonObject& s) { return PointCount(s) == 2; });
    EXPECT_EQ(PointCount(state), 2);
    EXPECT_EQ(state.value("tileUrl").toString(), g_mapTileUrl);
    // Waited for, since the load may end before the first tile is asked for. Without this check
    // the test would also pass if the page ignored the address.
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests.remote > 0; }, kPatienceMs))
        << "the tiles are asked of the address";
}

TEST_F(MapViewTest, TheLanguageSwitchLoadsTheNewPageAndKeepsKindAndTrack) {
    std::unique_ptr<CMapDlg> map = ShownMap();
    for (int i = 0; i < 5; ++i) map->AddHistoryPoint(22.6 + i * 0.01, 114.06);
    WaitForState(map->WebView(), [](const QJsonObject& s) { return PointCount(s) == 5; });

    g_language = 4;  // Spanish: the page of any other language
    map->ReloadForLanguage();
    EXPECT_TRUE(g_loadedMapPage.endsWith("/Map/GoogleMapTW.html"));
    // The old page holds 5 points as well, so the count alone would be met too early; the language
    // shows that the new page answers.
    QJsonObject state = WaitForState(map->WebView(), [](const QJsonObject& s) {
        return s.value("language").toString() == "zh-TW" && PointCount(s) == 5;
    });
    EXPECT_EQ(state.value("language").toString(), "zh-TW");
    EXPECT_EQ(PointCount(state), 5);
    const int loads = map->WebView()->LoadsStarted();
    map->ReloadForLanguage();  // the same page: nothing loads
    EXPECT_EQ(map->WebView()->LoadsStarted(), loads);

    // The second map item's page stays through a switch.
    map->LoadPage(MapKind::kGaode);
    WaitForState(map->WebView(), [](const QJsonObject& s) { return s.value("kind") == "gaode"; });
    g_language = 1;
    map->ReloadForLanguage();
    // One more than before, and that one is LoadPage's. Language 1 has a page of its own for the
    // first kind, but here the kind decides and the switch loads nothing.
    EXPECT_EQ(map->WebView()->LoadsStarted(), loads + 1);
    EXPECT_TRUE(g_loadedMapPage.endsWith("/Map/amapMap.html"));
    // The track survives the change of kind too: the new page gets the 5 points again from those
    // the window kept.
    state = WaitForState(map->WebView(), [](const QJsonObject& s) { return PointCount(s) == 5; });
    EXPECT_EQ(state.value("kind").toString(), "gaode");
    EXPECT_EQ(PointCount(state), 5);
}

TEST_F(MapViewTest, TheWindowSitsAtTheMainWindowsRightEdgeOrOnTheScreen) {
    CMapDlg map;
    map.show();
    // The frame's size is known only once the window system has shown the window, and the checks
    // below measure the frame.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&map));
    map.PlaceBeside(QRect(0, 0, 760, 738));
    // The rectangle covers x from 0 to 759, so the first free column, 760, is where the frame must
    // begin.
    EXPECT_EQ(map.frameGeometry().left(), 760);
    EXPECT_EQ(map.height(), 738);
    EXPECT_EQ(map.width(), CMapDlg::kWidth);
    const QRect screen = map.screen()->availableGeometry();
    // Ends at the screen's right edge: with right() at 1919 it starts at 1619 and is 300 wide. A
    // window placed beside it would lie off the screen, so it has to move back inside.
    map.PlaceBeside(QRect(screen.right() - 300, 0, 300, 600));  // no room right of it
    EXPECT_LE(map.frameGeometry().right(), screen.right());
    EXPECT_GE(map.frameGeometry().left(), screen.left());
}

}  // namespace
