// ctest: webengine
// ctest: realtime
// A map page that is missing: the window says so, and the page is asked for again only after
// a pause, a few times a minute.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTest>

#include "shell/lang_text.h"
#include "shell/map/map_dlg.h"
#include "shell/map/web_view_ctrl.h"
#include "shell/settings.h"

TEST(MapReload, AMissingPageIsSaidAndTriedAgainAfterAPause) {
    CWebViewCtrl view;
    view.resize(500, 400);
    view.show();
    const QString missing = QStringLiteral("/nonexistent-korvane/Map/GoogleMap.html");
    QElapsedTimer clock;
    clock.start();
    view.LoadUrl(missing);
    view.RunScript(QStringLiteral("HistoryPath('a','1','2','','')"), MapScriptKind::kPoint);
    EXPECT_TRUE(view.NoticeText().contains(missing));
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.LoadsEnded() >= 1; }, 30000));
    EXPECT_FALSE(view.IsReady());
    EXPECT_EQ(view.QueuedScripts(), 1u);  // waits for a page that loads
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.LoadsStarted() >= 2; },
                                CWebViewCtrl::kRetryPauseMs + 30000));
    EXPECT_GE(clock.elapsed(), CWebViewCtrl::kRetryPauseMs - 100);
    EXPECT_EQ(view.LoadsStarted(), 2);
    EXPECT_LE(60000 / CWebViewCtrl::kRetryPauseMs, 6);  // a few loads a minute
    EXPECT_TRUE(view.NoticeText().contains(missing));
}

// A language switch while the notice shows: the notice is in the new language at once, not
// at the next try, also when the language keeps the page.
TEST(MapReload, TheNoticeFollowsALanguageSwitchAtOnce) {
    g_language = 2;
    CMapDlg map;
    map.show();
    ASSERT_NE(map.WebView(), nullptr);
    CWebViewCtrl& view = *map.WebView();
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.LoadsEnded() >= 1; }, 30000));
    // The page went missing; the one loaded last is still the language's.
    const QString missing = QStringLiteral("/nonexistent-korvane/Map/GoogleMapTW.html");
    view.LoadUrl(missing);
    ASSERT_TRUE(QTest::qWaitFor([&] { return view.LoadsEnded() >= 2; }, 30000));
    const QString russian = GetLangText("T_MapPageMissing");
    EXPECT_EQ(view.NoticeText(), russian + u'\n' + missing);
    g_language = 4;  // Spanish shows the same page
    map.ReloadForLanguage();
    EXPECT_EQ(view.LoadsStarted(), 2);  // no new try did it
    EXPECT_EQ(view.NoticeText(), GetLangText("T_MapPageMissing") + u'\n' + missing);
    EXPECT_NE(GetLangText("T_MapPageMissing"), russian);
    if (const QString shots = qEnvironmentVariable("KORVANE_SHOT_DIR"); !shots.isEmpty())
        map.grab().save(shots + "/map-notice-4.png");
    g_language = 0;
}
