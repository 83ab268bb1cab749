// How long a window takes to show a click, for the journeys that measure whether it answers
// while a disk hangs or is slow: one click and the time until the screen shows it, and clicks
// in turn on two places over a span of time, each held to a limit.
#pragma once

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <algorithm>

#include "tests/app/player_screen.h"

namespace player_test {

// What the window is held to while a disk hangs (for kHangMs) or is slow: each click shown
// within kClickLimitMs (kLeastClicks of them at least), the close box removing the window
// within kCloseLimitMs and the program ending within kExitLimitMs of the disk's answer.
constexpr int kHangMs = 30000;
constexpr qint64 kClickLimitMs = 500;
constexpr int kLeastClicks = 6;
constexpr qint64 kCloseLimitMs = 1000;
constexpr qint64 kExitLimitMs = 5000;
// How long a click is waited for: longer than a hang, so that a window frozen for all of it
// shows as not answering.
constexpr int kShownWithinMs = 40000;
// A click that was never shown within the wait counts as this slow in the figures.
constexpr qint64 kClickNotShownMs = 99999;

// A click at `at`: the ms from the click until `shown()` holds; -1 when it did not within
// `ms` (a window frozen for as long as the wait). The pointer rests afterwards.
template <typename Shown>
qint64 ClickShownAfter(xcb_window_t window, const QPoint& at, Shown shown, int ms) {
    if (!MoveTo(window, at)) return -1;
    QElapsedTimer clicked;
    clicked.start();
    if (!Xdotool({"click", "1"})) return -1;
    const bool ok = WaitUntil(shown, ms);
    const qint64 took = clicked.elapsed();
    RestPointer(window);
    return ok ? took : -1;
}

struct ClickTimes {
    int clicks = 0;
    qint64 slowestMs = 0;  // kClickNotShownMs when one was not shown
};

// Clicks made by `click(n)` (the ms it took to be shown, -1 when it was not), one about every
// `everyMs`, until `forMs` have passed and at least `least` were made, their number even (so
// that clicks in turn on two places end on the second). Each is expected within `limitMs`;
// the clicks end at the first that was not shown.
template <typename Click>
ClickTimes ClickInTurn(Click click, int forMs, int everyMs, int least, qint64 limitMs) {
    ClickTimes times;
    QElapsedTimer running;
    running.start();
    while (running.elapsed() < forMs || times.clicks < least || times.clicks % 2 == 1) {
        QElapsedTimer one;
        one.start();
        const qint64 ms = click(times.clicks);
        ++times.clicks;
        EXPECT_GE(ms, 0) << "click " << times.clicks << " was not shown";
        EXPECT_LE(ms, limitMs) << "click " << times.clicks;
        if (ms < 0) {
            times.slowestMs = kClickNotShownMs;
            break;
        }
        times.slowestMs = std::max(times.slowestMs, ms);
        QTest::qWait(std::max<int>(0, everyMs - int(one.elapsed())));
    }
    return times;
}

}  // namespace player_test
