// A worker's send whose handler has started no longer looks at its give-up flag, so the owner
// of the flag may go while the handler still runs (a stop that timed out inside a handler).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <atomic>
#include <future>
#include <memory>

#include "platform/window_messages.h"

namespace {

constexpr UINT kMessage = WM_USER + 7;

// What a play worker's owner holds: the flag its sends give up on.
struct WorkerOwner {
    std::atomic<bool> stop{false};
};

TEST(WindowMessagesRace, FlagOfAStartedSendMayGoWhileItsHandlerRuns) {
    QWidget widget;
    auto* owner = new WorkerOwner;
    std::atomic<bool> inHandler{false};
    platform::SetMessageHandler(&widget, [&](UINT, WPARAM, LPARAM) -> LRESULT {
        inHandler = true;
        // The handler's own stop of the worker ran out, and the owner went with its flag.
        owner->stop = true;
        delete owner;
        owner = nullptr;
        QElapsedTimer held;
        held.start();
        while (held.elapsed() < 150) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return 5;
    });
    std::atomic<bool>* flag = &owner->stop;
    auto send = std::async(std::launch::async, [&widget, flag] {
        return platform::SendMessage(&widget, kMessage, 0, 0, flag);
    });
    QElapsedTimer timer;
    timer.start();
    while (!inHandler && timer.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(inHandler);
    ASSERT_EQ(send.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(send.get(), 5);
    platform::RemoveMessageHandler(&widget);
}

}  // namespace
