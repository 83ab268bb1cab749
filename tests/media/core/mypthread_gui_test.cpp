// The stop keeps the UI thread's events flowing, so a worker that waits on the UI thread ends.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <atomic>
#include <chrono>
#include <thread>

#include "media/core/mypthread.h"
#include "platform/ui_dispatch.h"

namespace {

struct SendState {
    std::atomic<bool> sending{false};
    std::atomic<bool> ranOnUiThread{false};
    std::atomic<bool> finished{false};
};

void* SendToUiThenExit(void* arg) {
    auto* s = static_cast<SendState*>(arg);
    s->sending = true;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [s] { s->ranOnUiThread = QThread::currentThread() == qApp->thread(); },
        Qt::BlockingQueuedConnection);
    s->finished = true;
    mypthread::threadexit();
    return nullptr;
}

TEST(MypthreadGui, WorkerBlockedSendingToTheUiThreadCompletesDuringStop) {
    SendState s;
    mypthread t;
    ASSERT_TRUE(t.threadstart(SendToUiThenExit, &s));
    while (!s.sending) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Most likely blocked in its send by then; a stop that comes earlier must wait for it all
    // the same, so the test holds either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(t.threadstop());
    auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_LT(waited, std::chrono::milliseconds(1000));
    EXPECT_TRUE(s.finished);
    EXPECT_TRUE(s.ranOnUiThread);
}

TEST(UiDispatch, RunsPendingEventsOnlyOnTheUiThread) {
    EXPECT_TRUE(platform::IsUiThread());
    std::atomic<int> delivered{0};
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { ++delivered; }, Qt::QueuedConnection);
    std::thread worker([&] {
        EXPECT_FALSE(platform::IsUiThread());
        platform::DispatchPendingUiEvents();
    });
    worker.join();
    EXPECT_EQ(delivered, 0);
    platform::DispatchPendingUiEvents();
    EXPECT_EQ(delivered, 1);
}

}  // namespace
