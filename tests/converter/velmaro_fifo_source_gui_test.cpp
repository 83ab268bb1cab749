// ctest: realtime
// A fifo named as the source is no recording file: told at once, and the window closes at
// once, whatever waits on the fifo's other end.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <filesystem>
#include <thread>

#include "converter/velmaro_dlg.h"
#include "platform/user_prompts.h"
#include "tests/fixtures/recorder_disk_builder.h"

namespace {

TEST(VelmaroFifoSource, IsToldAsNoRecordingFileAndTheWindowClosesAtOnce) {
    fixtures::TempFolder folder;
    const std::string fifo = folder.File("pipe.qbv");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    QStringList told;
    platform::SetPromptResponder([&told](const platform::PromptRequest& r) {
        told << r.text;
        platform::PromptReply reply;
        reply.answer = platform::kAnswerOk;
        return reply;
    });
    // A conversion left waiting on the fifo is let go after a while, so that a failure of
    // this test ends the test rather than hanging it.
    std::atomic<bool> done{false};
    std::thread release([&] {
        for (int i = 0; i < 1000 && !done; ++i) usleep(10000);
        const int fd = open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
    });
    {
        CVelmaroDlg dlg;
        dlg.show();
        dlg.findChild<QLineEdit*>("1000")->setText(QString::fromStdString(fifo));
        dlg.findChild<QLineEdit*>("1002")->setText(QString::fromStdString(folder.File("a.avi")));
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(dlg.findChild<QPushButton*>("1007"), Qt::LeftButton);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !told.isEmpty(); }, 2000));
        EXPECT_LT(clock.elapsed(), 2000);
        ASSERT_FALSE(told.isEmpty());
        EXPECT_EQ(told.first(), QString::fromUtf8("无法打开原始QBV文件：不是QBV录像文件"));
        clock.restart();
        dlg.close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.isVisible() && !dlg.IsConverting(); }, 2000));
        EXPECT_LT(clock.elapsed(), 2000);
    }
    done = true;
    release.join();
    platform::SetPromptResponder(nullptr);
    EXPECT_FALSE(std::filesystem::exists(folder.File("a.avi")));
}

}  // namespace
