// A user's hands and eyes on the real korvane-player in the journey tests: the mouse and keys
// through xdotool at places the pages' own layouts give, the window's size and pixels from the
// X server, and the prompt layer's answer script and log.
#pragma once

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QSize>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "playback/panel/panel_layout.h"

namespace player_test {

// The window at screen height 1080: 760 x 738, pages 754 x 706 at y 32, shown through a page
// area 674 high.
constexpr QPoint kPageOrigin(0, 32);
constexpr QSize kPageSize(754, 706);
constexpr int kPageAreaHeight = 674;

inline bool Xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

inline void MouseAt(xcb_window_t window, const QPoint& at) {
    ASSERT_TRUE(Xdotool({"mousemove", "--window", QString::number(window), QString::number(at.x()),
                         QString::number(at.y())}));
    QTest::qWait(150);  // the hover look comes first, as with a hand on the mouse
}

inline void ClickAt(xcb_window_t window, const QPoint& at, int button = 1) {
    MouseAt(window, at);
    ASSERT_TRUE(Xdotool({"click", QString::number(button)}));
}

// The context menu of the control at `at` (right button), then keys through it.
inline void MenuKeys(xcb_window_t window, const QPoint& at, QStringList keys) {
    ClickAt(window, at, 3);
    QTest::qWait(500);  // the menu comes up
    keys.prepend("key");
    ASSERT_TRUE(Xdotool(keys));
    QTest::qWait(300);
}

// Where a control of a page lies in the window, as the page lays it out at the window's size
// (the visible part of it, inside the page area).
template <typename Page>
QPoint PageControlAt(int id) {
    Page page;
    page.setGeometry(QRect(QPoint(0, 0), kPageSize));
    page.LayoutControls();
    auto* control = page.template findChild<QWidget*>(QString::number(id));
    EXPECT_NE(control, nullptr) << id;
    if (!control) return {};
    QRect r(control->mapTo(&page, QPoint(0, 0)), control->size());
    r.setBottom(std::min(r.bottom(), kPageAreaHeight - 2));
    return r.center() + kPageOrigin;
}

// The player panel in the window: below the tab row in the window of the layout; once the
// window has grown to a picture, over the whole window down to 30 pixels above its bottom.
inline QRect PlayerPanelIn(const QSize& window) {
    if (window == QSize(760, 738)) return QRect(0, 32, 754, 674);
    return QRect(0, 0, window.width(), window.height() - 30);
}

// A control of the player panel in the window, as the panel lays it out.
inline QRect PanelControlIn(const QSize& window, int controlId, bool cutShown) {
    const QRect panel = PlayerPanelIn(window);
    return PanelControlRects(panel.width(), panel.height(), cutShown)
        .at(controlId)
        .translated(panel.topLeft());
}

// The prompt layer's log, a line per prompt.
inline QStringList LogLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// One more answer at the end of the answer script.
inline void AppendAnswer(const QString& script, const QString& line) {
    QFile file(script);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write((line + "\n").toUtf8());
}

inline QSize WindowSize(xcb_window_t window) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    QSize size;
    if (g) size = QSize(g->width, g->height);
    std::free(g);
    xcb_disconnect(c);
    return size;
}

// The window's pixels as the X server holds them, into a PNG file (to look at a window).
inline void SaveWindow(xcb_window_t window, const QString& path) {
    const QSize size = WindowSize(window);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        c,
        xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, std::uint16_t(size.width()),
                      std::uint16_t(size.height()), ~0u),
        nullptr);
    if (reply && xcb_get_image_data_length(reply) >= size.width() * size.height() * 4)
        QImage(xcb_get_image_data(reply), size.width(), size.height(), QImage::Format_RGB32)
            .save(path);
    std::free(reply);
    xcb_disconnect(c);
}

}  // namespace player_test
