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
