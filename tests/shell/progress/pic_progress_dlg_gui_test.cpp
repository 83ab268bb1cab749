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
        bool openAfterEscapeAndClose = false;
        std::atomic<bool> checked{false};
        // Escape and the close box are tried once the dialog is up, before the export runs,
        // so the check does not race the export's end on a loaded machine.
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] {
            auto* shown = qobject_cast<CPicProgressDlg*>(QApplication::activeModalWidget());
            if (!shown) return;
            probe.stop();
            QTest::keyClick(shown, Qt::Key_Escape);
            shown->close();
            openAfterEscapeAndClose = QApplication::activeModalWidget() == shown;
            checked = true;
        });
        probe.start(20);
        std::thread worker([count, &checked] {
            for (int i = 0; i < 1000 && !checked; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ExportPictures(count);
        });
        CPicProgressDlg dlg;
        EXPECT_TRUE(dlg.DoModal());
        worker.join();
        EXPECT_TRUE(checked);
        EXPECT_TRUE(openAfterEscapeAndClose);
        EXPECT_EQ(g_picExportDone.load(), count ? count : 100);
        if (count) {
            EXPECT_EQ(dlg.findChild<CSkinProgressCtrl*>("1151")->GetUpper(), count);
        }
    }
}

}  // namespace
