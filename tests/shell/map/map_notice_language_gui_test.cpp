// ctest: webengine
// The notice of a map page that is missing follows a language switch.
#include <gtest/gtest.h>

#include <QTest>

#include "shell/lang_text.h"
#include "shell/map/map_dlg.h"
#include "shell/map/web_view_ctrl.h"
#include "shell/settings.h"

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
