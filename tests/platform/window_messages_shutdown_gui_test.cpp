// The shut-down of message delivery; a program of its own, since it cannot be undone.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <chrono>
#include <future>

#include "platform/window_messages.h"

namespace {

constexpr UINT kMessage = WM_USER + 2;

// One post and one send are left queued while the UI thread runs no events, so shut-down has to
// deal with both without the handler's help.
TEST(WindowMessagesShutDown, EndsWaitingSendsAndDropsQueuedMessages) {
    QWidget widget;
    int handled = 0;
    platform::SetMessageHandler(&widget,
                                [&](UINT, WPARAM, LPARAM) -> LRESULT { return ++handled; });
    int disposed = 0;
    ASSERT_TRUE(platform::PostMessage(&widget, kMessage, 0, 0, [&] { ++disposed; }));
    auto send = std::async(std::launch::async,
                           [&] { return platform::SendMessage(&widget, kMessage, 0, 0); });
    ASSERT_EQ(send.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);

    platform::ShutDownMessages();
    ASSERT_EQ(send.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(send.get(), 0);
    EXPECT_FALSE(platform::PostMessage(&widget, kMessage, 0, 0, [&] { ++disposed; }));
    // The UI thread blocks in the wait below, so a send made after shut-down must return by itself
    // instead of waiting to be handled.
    auto late = std::async(std::launch::async,
                           [&] { return platform::SendMessage(&widget, kMessage, 0, 0); });
    ASSERT_EQ(late.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    QCoreApplication::processEvents();
    EXPECT_EQ(handled, 0);
    // One count comes from the post that was queued at shut-down, the other from the post refused
    // after it.
    EXPECT_EQ(disposed, 2);
}

}  // namespace
