/*
 * Checks the delivery of window messages to handlers attached to widgets, where a send waits for
 * the handler's result and a post just queues. The tests run on the UI thread and use other
 * threads as senders, so queued messages move only while the test dispatches events.
 * RecordingWindow notes what arrived, and dispose callbacks count the posts that were dropped
 * unhandled. Several tests hold back from dispatching on purpose, to catch a message while it is
 * still queued.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "platform/window_messages.h"

namespace {

using platform::PostMessage;
using platform::SendMessage;

constexpr UINT kMessage = WM_USER + 1;

// Runs the UI thread's events until done() holds or about 5 s pass.
template <typename Done>
bool DispatchUntil(Done done) {
    QElapsedTimer timer;
    timer.start();
    // The condition is tested before the clock, so work that finishes right at the limit still
    // counts as done. Tests wait here rather than in a plain join, because a worker's send needs
    // this thread to run its handler.
    while (!done()) {
        if (timer.elapsed() > 5000) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void DispatchPending() {
    // The further passes give a turn to events that were queued while an earlier pass ran.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

// A window recording what its message map got, and on which thread.
struct RecordingWindow {
    RecordingWindow() {
        // The handler holds this, so the window must stay at one address while it is registered.
        // The result is twice wParam, which lets a sender tell a handled message (21 gives 42)
        // from the 0 of an unhandled one.
        platform::SetMessageHandler(&widget, [this](UINT message, WPARAM w, LPARAM l) -> LRESULT {
            seen.push_back({message, w, l});
            // Once false it stays false, so a single call on a wrong thread is not hidden by later
            // ones.
            onUiThread = onUiThread && QThread::currentThread() == qApp->thread();
            return static_cast<LRESULT>(w) * 2;
        });
    }
    struct Seen {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    QWidget widget;
    std::vector<Seen> seen;
    bool onUiThread = true;
};

TEST(WindowMessages, SendOnTheUiThreadRunsTheHandlerAtOnce) {
    RecordingWindow window;
    EXPECT_EQ(SendMessage(&window.widget, kMessage, 21, 7), 42);
    ASSERT_EQ(window.seen.size(), 1u);
    EXPECT_EQ(window.seen[0].lParam, 7);
    // A handled message would give 2 here; 0 shows that a null window has no handler to run.
    EXPECT_EQ(SendMessage(nullptr, kMessage, 1, 0), 0);
}

TEST(WindowMessages, SendFromAWorkerIsHandledOnTheUiThreadBeforeItReturns) {
    RecordingWindow window;
    int record = 5;  // lives on the worker's side, as a sent record does
    std::atomic<bool> returned{false};
    size_t seenWhenReturned = 0;
    std::thread worker([&] {
        LRESULT result =
            SendMessage(&window.widget, kMessage, 50, reinterpret_cast<LPARAM>(&record));
        // Taken on the worker straight after the send: a count of 1 shows that the handler ran
        // before SendMessage returned.
        seenWhenReturned = window.seen.size();
        EXPECT_EQ(result, 100);
        returned = true;
    });
    ASSERT_TRUE(DispatchUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(seenWhenReturned, 1u);
    EXPECT_TRUE(window.onUiThread);
    EXPECT_EQ(window.seen[0].lParam, reinterpret_cast<LPARAM>(&record));
}

TEST(WindowMessages, PostsAndSendsKeepTheirOrder) {
    RecordingWindow window;
    // These fifty are queued before the worker starts, so its first send, number 50, has to wait
    // behind them.
    for (WPARAM i = 0; i < 50; ++i) EXPECT_TRUE(PostMessage(&window.widget, kMessage, i, 0));
    std::atomic<bool> done{false};
    std::thread worker([&] {
        for (WPARAM i = 50; i < 150; ++i) {
            if (i % 10 == 0) {
                SendMessage(&window.widget, kMessage, i, 0);
            } else {
                PostMessage(&window.widget, kMessage, i, 0);
            }
        }
        done = true;
    });
    ASSERT_TRUE(DispatchUntil([&] { return done.load(); }));
    worker.join();
    // The worker's last nine messages, 141 to 149, are posts, so it can finish while some of them
    // are still queued.
    DispatchPending();
    ASSERT_EQ(window.seen.size(), 150u);
    for (WPARAM i = 0; i < 150; ++i) EXPECT_EQ(window.seen[i].wParam, i);
    EXPECT_TRUE(window.onUiThread);
}

TEST(WindowMessages, PostWithoutAMapFailsAndDisposes) {
    QWidget plain;
    int disposed = 0;
    // The dispose callback runs even when the post is refused, so a caller must not release the
    // payload a second time after a false result.
    EXPECT_FALSE(PostMessage(&plain, kMessage, 0, 0, [&] { ++disposed; }));
    EXPECT_FALSE(PostMessage(nullptr, kMessage, 0, 0, [&] { ++disposed; }));
    EXPECT_EQ(disposed, 2);
    EXPECT_EQ(SendMessage(&plain, kMessage, 1, 0), 0);
}

TEST(WindowMessages, MessagesToAWindowThatWentAreDisposedAndItsSendersFreed) {
    auto window = std::make_unique<RecordingWindow>();
    QWidget* widget = &window->widget;
    int disposed = 0;
    ASSERT_TRUE(PostMessage(widget, kMessage, 1, 0, [&] { ++disposed; }));
    auto send =
        std::async(std::launch::async, [widget] { return SendMessage(widget, kMessage, 2, 0); });
    // The worker's message is queued before the window goes.
    ASSERT_EQ(send.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // No events are dispatched between this and the wait below, so destroying the window must
    // itself free the blocked sender, which gets 0.
    window.reset();
    ASSERT_EQ(send.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(send.get(), 0);
    DispatchPending();
    EXPECT_EQ(disposed, 1);

    // The same rule with the widget still alive: removing its handler disposes the queued post,
    // raising the count from 1 to 2.
    RecordingWindow removed;
    ASSERT_TRUE(PostMessage(&removed.widget, kMessage, 3, 0, [&] { ++disposed; }));
    platform::RemoveMessageHandler(&removed.widget);
    EXPECT_FALSE(platform::HasMessageHandler(&removed.widget));
    DispatchPending();
    EXPECT_EQ(disposed, 2);
    EXPECT_TRUE(removed.seen.empty());
}

// A worker started for a window that went posts to its map, not to the window that took the
// same address since.
TEST(WindowMessages, APostToAMapThatWentNeverReachesTheNextMapOfTheSameWindow) {
    RecordingWindow window;
    // The number stands for one registration of a handler, not for the widget; 0 means that none
    // is registered.
    const std::uint64_t first = platform::MessageMapOf(&window.widget);
    ASSERT_NE(first, 0u);
    ASSERT_TRUE(platform::PostMessageToMap(&window.widget, first, kMessage, 1, 0));
    DispatchPending();
    ASSERT_EQ(window.seen.size(), 1u);

    platform::RemoveMessageHandler(&window.widget);
    EXPECT_EQ(platform::MessageMapOf(&window.widget), 0u);
    int seenByNext = 0;
    platform::SetMessageHandler(&window.widget, [&](UINT, WPARAM, LPARAM) -> LRESULT {
        ++seenByNext;
        return 0;
    });
    int disposed = 0;
    // Both the outdated number and 0 are refused and disposed at once, although the widget has a
    // handler again. The post with the current number is then the single one that the new handler
    // sees.
    EXPECT_FALSE(
        platform::PostMessageToMap(&window.widget, first, kMessage, 2, 0, [&] { ++disposed; }));
    EXPECT_FALSE(
        platform::PostMessageToMap(&window.widget, 0, kMessage, 3, 0, [&] { ++disposed; }));
    const std::uint64_t next = platform::MessageMapOf(&window.widget);
    EXPECT_NE(next, first);
    EXPECT_TRUE(platform::PostMessageToMap(&window.widget, next, kMessage, 4, 0));
    DispatchPending();
    EXPECT_EQ(disposed, 2);
    EXPECT_EQ(seenByNext, 1);
    EXPECT_EQ(window.seen.size(), 1u);
}

TEST(WindowMessages, AWaitingSendGivesUpWhenItsFlagIsSetAndIsNeverRun) {
    RecordingWindow window;
    std::atomic<bool> stop{false};
    auto send = std::async(std::launch::async,
                           [&] { return SendMessage(&window.widget, kMessage, 4, 0, &stop); });
    // This thread dispatches nothing here, so the handler cannot have started when the flag is
    // set.
    ASSERT_EQ(send.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    stop = true;
    ASSERT_EQ(send.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(send.get(), 0);
    DispatchPending();
    EXPECT_TRUE(window.seen.empty());  // what it pointed at may be gone by now
}

TEST(WindowMessages, AStartedSendIsWaitedForEvenWhenItsFlagIsSet) {
    QWidget widget;
    std::atomic<bool> stop{false};
    std::atomic<bool> inHandler{false};
    std::atomic<bool> finishHandler{false};
    platform::SetMessageHandler(&widget, [&](UINT, WPARAM, LPARAM) -> LRESULT {
        inHandler = true;
        // Set from inside the handler, so the send has certainly started by the time its flag asks
        // it to give up.
        stop = true;
        while (!finishHandler) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 9;
    });
    auto send =
        std::async(std::launch::async, [&] { return SendMessage(&widget, kMessage, 0, 0, &stop); });
    // The UI thread is held inside the handler, so a further thread has to watch the send and then
    // let the handler finish.
    std::thread releaser([&] {
        while (!inHandler) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The send must still be waiting 100 ms into the handler: the time is what is tested.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(send.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);
        finishHandler = true;
    });
    ASSERT_TRUE(DispatchUntil([&] { return finishHandler.load(); }));
    releaser.join();
    // The handler's 9 rather than 0 shows that the send did not give up.
    EXPECT_EQ(send.get(), 9);
}

}  // namespace
