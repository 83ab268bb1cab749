// What the journeys of the browse pages through the real player share: clicks and keys through
// xdotool, the window's pixels as the X server holds them, the prompt log and answer script.
#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QTest>

#include "playback/panel/panel_layout.h"

namespace page_journey {

inline bool Xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Clicks `clicks` times at a point of the window, the pointer moved there first as a hand
// would.
inline void ClickAt(xcb_window_t window, const QPoint& at, int clicks = 1) {
    ASSERT_TRUE(Xdotool({"mousemove", "--window", QString::number(window), QString::number(at.x()),
                         QString::number(at.y())}));
    QTest::qWait(150);
    ASSERT_TRUE(Xdotool({"click", "--repeat", QString::number(clicks), "--delay", "80", "1"}));
}

// Keys to the window that has the focus, such as "ctrl+a", "Down" or "Return".
inline void Keys(const QStringList& keys) {
    ASSERT_TRUE(Xdotool(QStringList{"key", "--delay", "60"} + keys));
}

inline void Type(const QString& text) {
    ASSERT_TRUE(Xdotool({"type", "--delay", "60", text}));
}

inline QImage Grab(xcb_window_t window) {
    return QGuiApplication::primaryScreen()->grabWindow(window).toImage();
}

// The lines of text in a part of the window: runs of pixel rows holding a pixel brighter
// than `bright`, apart by at least one row without one.
inline int TextLines(const QImage& window, const QRect& part, int bright = 150) {
    const QImage image = window.copy(part);
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        bool lit = false;
        for (int x = 0; x < image.width() && !lit; ++x) lit = qGray(image.pixel(x, y)) > bright;
        if (lit && !inLine) ++lines;
        inLine = lit;
    }
    return lines;
}

// The page area in the window as it is now: 754 x 674 from y 32 in the window of the layout;
// below the tab row over the whole width, down to 30 pixels above the bottom, once the window
// has taken a video size a worker reported.
inline QRect PageArea(const QSize& window) {
    if (window == QSize(760, 738)) return QRect(0, 32, 754, 674);
    return QRect(0, 32, window.width(), window.height() - 30 - 32);
}

// The player page's video area in the window as it is now.
inline QRect VideoArea(const QSize& window) {
    const QRect panel = PageArea(window);
    return PanelControlRects(panel.width(), panel.height(), false)
        .at(kIdVideoArea)
        .translated(panel.topLeft())
        .adjusted(4, 4, -4, -4);
}

// The video area's pixels change within `ms`: pictures are playing there.
inline bool Playing(xcb_window_t window, int ms = 700) {
    const QImage before = Grab(window);
    QTest::qWait(ms);
    const QImage after = Grab(window);
    if (before.size() != after.size() || before.isNull()) return false;
    const QRect area = VideoArea(after.size());
    int changed = 0;
    for (int y = area.top(); y < area.bottom(); y += 2)
        for (int x = area.left(); x < area.right(); x += 2)
            changed += before.pixel(x, y) != after.pixel(x, y);
    return changed > 200;
}

inline QStringList LogLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

inline void Append(const QString& script, const QString& line) {
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write((line + "\n").toUtf8());
}

}  // namespace page_journey
