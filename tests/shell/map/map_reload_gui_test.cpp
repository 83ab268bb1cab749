// ctest: webengine
// ctest: realtime
// A map page that is missing: the window says so, and the page is asked for again only after
// a pause, a few times a minute. The notice's language is map_notice_language_gui_test.cpp's.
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
