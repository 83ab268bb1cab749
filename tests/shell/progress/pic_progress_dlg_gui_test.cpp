#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "shell/progress/job_state.h"
#include "shell/progress/pic_progress_dlg.h"
#include "shell/progress/skin_progress_ctrl.h"

namespace {

// The picture export as its worker counts: the range and total first, then one per picture
// (an empty list gives total and done 100 at once).
void ExportPictures(int count) {
    if (count == 0) {
        g_picExportNewRange = 0;
        g_picExportTotal = 100;
        g_picExportDone = 100;
        return;
    }
    g_picExportTotal = count;
    g_picExportNewRange = count;
    for (int i = 0; i < count; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        ++g_picExportDone;
    }
}

TEST(PicProgressDlg, EndsWhenEveryPictureIsDoneAndOnlyThen) {
    for (int count : {0, 6}) {
        SCOPED_TRACE(count);
        g_picExportTotal = 0;
        g_picExportDone = 0;
        g_picExportNewRange = 0;
        std::int64_t upper = -1;
        bool openAfterEscapeAndClose = false;
        QTimer::singleShot(150, qApp, [&] {
            auto* dlg = qobject_cast<CPicProgressDlg*>(QApplication::activeModalWidget());
            ASSERT_NE(dlg, nullptr);
            QTest::keyClick(dlg, Qt::Key_Escape);
            dlg->close();
            openAfterEscapeAndClose = QApplication::activeModalWidget() == dlg;
            upper = dlg->findChild<CSkinProgressCtrl*>("1151")->GetUpper();
        });
        std::thread worker([count] {
            std::this_thread::sleep_for(std::chrono::milliseconds(count ? 0 : 300));
            ExportPictures(count);
        });
        CPicProgressDlg dlg;
        EXPECT_TRUE(dlg.DoModal());
        worker.join();
        EXPECT_EQ(g_picExportDone.load(), count ? count : 100);
        if (count) {
            EXPECT_TRUE(openAfterEscapeAndClose);
            EXPECT_EQ(upper, count);
        }
    }
}

}  // namespace
