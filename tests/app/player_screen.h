// What a test of the real player sees and does on the X server: the window's pixels, clicks
// and keys through xdotool at screen places, the panel's controls where its layout puts them
// and the frame number a counter recording shows (tests/fixtures/frame_counter.h).
#pragma once

#include <xcb/xcb.h>

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "playback/panel/panel_layout.h"
#include "tests/fixtures/frame_counter.h"

namespace player_test {

// Where the panel lies in the main window: below the tab row in the window of the layout
// (760 x 738 at screen height 1080, page area 754 x 674 at y 32); once the window has grown to
// a reported video size, below the tab row over the whole width, down to 30 pixels above the
// window's bottom.
inline QRect PanelIn(const QSize& window) {
    if (window == QSize(760, 738)) return QRect(0, 32, 754, 674);
    return QRect(0, 32, window.width(), window.height() - 30 - 32);
}

inline QRect ControlIn(const QSize& window, int controlId) {
    const QRect panel = PanelIn(window);
    return PanelControlRects(panel.width(), panel.height(), false)
        .at(controlId)
        .translated(panel.topLeft());
}

// The window at screen height 1080: 760 x 738, its pages 754 x 674 at y 32, below the tab row.
constexpr QPoint kPageOrigin(0, 32);
constexpr QSize kPageSize(754, 674);

// Where a page's control lies in the window, as the page lays it out in the window of the
// layout; empty when the page has no such control.
template <typename Page>
QRect PageControlRect(int id) {
    Page page;
    page.setGeometry(QRect(QPoint(0, 0), kPageSize));
    page.LayoutControls();
    auto* control = page.template findChild<QWidget*>(QString::number(id));
    if (!control) return {};
    return QRect(control->mapTo(&page, QPoint(0, 0)), control->size()).translated(kPageOrigin);
}

template <typename Page>
QPoint PageControlAt(int id) {
    const QRect r = PageControlRect<Page>(id);
    return r.isEmpty() ? QPoint() : r.center();
}

// The tabs of the main window's tab row, by page number.
inline QPoint TabCentre(int page) {
    constexpr int kTabLeft[] = {2, 96, 188, 280, 372, 464};
    return QPoint(kTabLeft[page] + 44, 15);
}

inline bool Xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Moves the pointer there (returning once the server has it there) and clicks.
inline bool ClickAt(xcb_window_t window, const QPoint& at, bool twice = false) {
    if (!Xdotool({"mousemove", "--sync", "--window", QString::number(window),
                  QString::number(at.x()), QString::number(at.y())}))
        return false;
    return twice ? Xdotool({"click", "--repeat", "2", "--delay", "80", "1"})
                 : Xdotool({"click", "1"});
}

// A place on the tab row right of the tabs, where nothing reacts to the pointer: it rests
// there between clicks so that no button shows its hover look, and keeps the keyboard focus
// in the window (the X server gives it to the window under the pointer).
constexpr QPoint kPointerRest(620, 16);

inline bool RestPointer(xcb_window_t window) {
    return Xdotool({"mousemove", "--sync", "--window", QString::number(window),
                    QString::number(kPointerRest.x()), QString::number(kPointerRest.y())});
}

// A click as a user makes it, the pointer moved out of the way after.
inline bool ClickAndRest(xcb_window_t window, const QPoint& at, bool twice = false) {
    const bool clicked = ClickAt(window, at, twice);
    return RestPointer(window) && clicked;
}

// The window's pixels as the X server holds them.
class Screen {
  public:
    Screen() : connection_(xcb_connect(nullptr, nullptr)) {}
    ~Screen() { xcb_disconnect(connection_); }

    QRect Geometry(xcb_window_t window) {
        xcb_get_geometry_reply_t* reply =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        QRect rect;
        if (reply) rect = QRect(reply->x, reply->y, reply->width, reply->height);
        free(reply);
        return rect;
    }
    // Read from the root window, as the screen shows it (the window's own contents may be
    // kept by its children).
    QImage Grab(xcb_window_t window, const QRect& rect) {
        const QPoint origin = Geometry(window).topLeft();
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
        xcb_get_image_reply_t* reply = xcb_get_image_reply(
            connection_,
            xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root, origin.x() + rect.x(),
                          origin.y() + rect.y(), rect.width(), rect.height(), ~0u),
            nullptr);
        QImage image;
        if (reply && reply->depth == 24 &&
            xcb_get_image_data_length(reply) >= rect.width() * rect.height() * 4) {
            image =
                QImage(xcb_get_image_data(reply), rect.width(), rect.height(), QImage::Format_RGB32)
                    .copy();
        }
        free(reply);
        return image;
    }
    // The window as shown, written as `name`.png into the folder KORVANE_SHOT_DIR names (for
    // a look at it by eye); nothing when it names none.
    void Save(xcb_window_t window, const QString& name) {
        const QString folder = qEnvironmentVariable("KORVANE_SHOT_DIR");
        if (folder.isEmpty()) return;
        const QRect geometry = Geometry(window);
        const QImage shown = Grab(window, QRect(QPoint(0, 0), geometry.size()));
        if (!shown.save(folder + "/" + name + ".png"))
            qWarning("no picture of %s (%dx%d)", qPrintable(name), shown.width(), shown.height());
    }
    // How many of the rectangle's pixels are not (nearly) black.
    int LitPixels(xcb_window_t window, const QRect& rect) {
        const QImage image = Grab(window, rect);
        int lit = 0;
        for (int y = 0; y < image.height(); y += 2) {
            for (int x = 0; x < image.width(); x += 2) {
                const QRgb pixel = image.pixel(x, y);
                if (qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 60) ++lit;
            }
        }
        return lit;
    }

  private:
    xcb_connection_t* connection_;
};

// How many pixels of two pictures of one size differ (all of them when the sizes differ).
inline int DifferentPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) return std::max(a.width() * a.height(), 1);
    int different = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) different += a.pixel(x, y) != b.pixel(x, y);
    }
    return different;
}

// The box of the pixels that are not (nearly) black: where a counter picture lies.
inline QRect LitBox(const QImage& image) {
    int left = image.width(), right = -1, top = image.height(), bottom = -1;
    for (int y = 0; y < image.height(); ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(line[x]) < 30) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The frame number of the counter picture lying at `box` in `image`; -1 when it cannot be read
// (no picture, a picture caught half drawn, text over the cells).
inline int ReadCounterIn(const QImage& image, const QRect& box) {
    if (box.width() < 2 * fixtures::kCounterBits || box.height() < 20) return -1;
    auto cellBit = [&](int bit, bool inverse) {
        const fixtures::CounterCell cell = fixtures::CounterCellAt(bit, inverse);
        // The middle half of the cell: clear of the scaled edges.
        const double w = cell.right - cell.left, h = cell.bottom - cell.top;
        const int x0 = box.left() + static_cast<int>((cell.left + w / 4) * box.width());
        const int x1 = box.left() + static_cast<int>((cell.right - w / 4) * box.width());
        const int y0 = box.top() + static_cast<int>((cell.top + h / 4) * box.height());
        const int y1 = box.top() + static_cast<int>((cell.bottom - h / 4) * box.height());
        long sum = 0, count = 0;
        for (int y = y0; y <= y1; ++y)
            for (int x = x0; x <= x1; ++x) {
                sum += qGray(image.pixel(x, y));
                ++count;
            }
        const long mean = count ? sum / count : 0;
        return mean > 200 ? 1 : mean < 100 ? 0 : -1;
    };
    int number = 0;
    for (int bit = 0; bit < fixtures::kCounterBits; ++bit) {
        const int value = cellBit(bit, false);
        if (value < 0 || cellBit(bit, true) != 1 - value) return -1;
        number = number * 2 + value;
    }
    return number;
}

inline int ReadCounter(const QImage& image) {
    return image.isNull() ? -1 : ReadCounterIn(image, LitBox(image));
}

// The frame numbers shown in a grid of side x side panes laid over `image`, row by row.
inline std::vector<int> ReadPaneCounters(const QImage& image, int side) {
    std::vector<int> numbers;
    if (image.isNull()) return std::vector<int>(static_cast<std::size_t>(side * side), -1);
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column) {
            const QRect pane(column * image.width() / side + 3, row * image.height() / side + 3,
                             image.width() / side - 6, image.height() / side - 6);
            numbers.push_back(ReadCounter(image.copy(pane)));
        }
    return numbers;
}

inline QStringList LogLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

inline bool AppendAnswer(const QString& script, const QString& line) {
    QFile file(script);
    if (!file.open(QIODevice::Append)) return false;
    return file.write((line + "\n").toUtf8()) > 0;
}

}  // namespace player_test
