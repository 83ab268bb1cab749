// A user's hands and eyes on the real korvane-player in the journey tests: where the pages
// and the panel put their controls in the window, clicks and keys through xdotool at those
// places, the window's pixels as the X server holds them (and the frame number a counter
// recording shows, tests/fixtures/frame_counter.h), the waits for what the screen shows, and
// the prompt layer's answer script and log.
#pragma once

#include <xcb/xcb.h>

#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRect>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "playback/panel/panel_layout.h"
#include "shell/main_host.h"
#include "tests/app/player_process.h"
#include "tests/fixtures/frame_counter.h"

namespace player_test {

// ---- Places ----

// The window at screen height 1080: 760 x 738, every page 754 x 674 at y 32, below the tab row.
constexpr QSize kWindowOfLayout(760, 738);
constexpr QPoint kPageOrigin(0, 32);
constexpr QSize kPageSize(754, 674);

// Where the pages (the player panel among them) lie in the window as it is now: the page area
// of the layout; once the window has grown to a reported video size, below the tab row over
// the whole width, down to 30 pixels above the window's bottom.
inline QRect PageArea(const QSize& window) {
    if (window == kWindowOfLayout) return QRect(kPageOrigin, kPageSize);
    return QRect(0, 32, window.width(), window.height() - 30 - 32);
}

// A control of the player panel in the window, as the panel lays it out.
inline QRect ControlIn(const QSize& window, int controlId, bool cutShown = false) {
    const QRect panel = PageArea(window);
    return PanelControlRects(panel.width(), panel.height(), cutShown)
        .at(controlId)
        .translated(panel.topLeft());
}

// The pictures' part of the panel's video area, clear of its frame.
inline QRect VideoIn(const QSize& window, bool cutShown = false) {
    return ControlIn(window, kIdVideoArea, cutShown).adjusted(4, 4, -4, -4);
}

// Where a page's control lies in a window of this size, the page laid out over the page area
// (anew once playing a recording has resized the window); empty when the page has no such
// control.
template <typename Page>
QRect PageControlIn(const QSize& window, int id) {
    const QRect area = PageArea(window);
    Page page;
    page.setGeometry(QRect(QPoint(0, 0), area.size()));
    page.LayoutControls();
    auto* control = page.template findChild<QWidget*>(QString::number(id));
    if (!control) return {};
    return QRect(control->mapTo(&page, QPoint(0, 0)), control->size()).translated(area.topLeft());
}

// Where a page's control lies in the window, as the page lays it out in the window of the
// layout; empty when the page has no such control.
template <typename Page>
QRect PageControlRect(int id) {
    return PageControlIn<Page>(kWindowOfLayout, id);
}

template <typename Page>
QPoint PageControlAt(int id) {
    const QRect r = PageControlRect<Page>(id);
    return r.isEmpty() ? QPoint() : r.center();
}

// The tabs of the main window's tab row, by page number (kPageSearch ...).
inline QPoint TabCentre(int page) {
    constexpr int kTabLeft[] = {2, 96, 188, 280, 372, 464};
    return QPoint(kTabLeft[page] + 44, 15);
}

// ---- Hands ----

inline bool Xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// Moves the pointer there, returning once the server has it there: what the player gets next
// comes after the move.
inline bool MoveTo(xcb_window_t window, const QPoint& at) {
    return Xdotool({"mousemove", "--sync", "--window", QString::number(window),
                    QString::number(at.x()), QString::number(at.y())});
}

constexpr int kLeftButton = 1;
constexpr int kRightButton = 3;
constexpr int kWheelDown = 5;

// `clicks` clicks of `button` at a point of the window, the pointer moved there first.
inline bool ClickAt(xcb_window_t window, const QPoint& at, int clicks = 1,
                    int button = kLeftButton) {
    if (!MoveTo(window, at)) return false;
    if (clicks == 1) return Xdotool({"click", QString::number(button)});
    return Xdotool(
        {"click", "--repeat", QString::number(clicks), "--delay", "80", QString::number(button)});
}
// A bool would pass for a count of clicks.
bool ClickAt(xcb_window_t, const QPoint&, bool) = delete;

// A place on the tab row right of the tabs, where nothing reacts to the pointer: it rests
// there between clicks so that no button shows its hover look, and keeps the keyboard focus
// in the window (the X server gives it to the window under the pointer).
constexpr QPoint kPointerRest(620, 16);

inline bool RestPointer(xcb_window_t window) {
    return MoveTo(window, kPointerRest);
}

// A click as a user makes it, the pointer moved out of the way after.
inline bool ClickAndRest(xcb_window_t window, const QPoint& at, int clicks = 1) {
    const bool clicked = ClickAt(window, at, clicks);
    return RestPointer(window) && clicked;
}
bool ClickAndRest(xcb_window_t, const QPoint&, bool) = delete;

// Keys to the window that has the focus, such as "ctrl+a", "Down" or "Return".
inline bool Keys(const QStringList& keys) {
    return Xdotool(QStringList{"key", "--delay", "60"} + keys);
}

inline bool Type(const QString& text) {
    return Xdotool({"type", "--delay", "60", text});
}

// A menu or drop-down list the player shows is a window of its own beside the main window.
inline bool PopupShown(XServer& x, qint64 pid) {
    return x.WindowsOf(pid).size() > 1;
}

// Keys to the menu or list just opened, once it is shown; true once it has gone again.
inline bool KeysToPopup(XServer& x, qint64 pid, const QStringList& keys, int ms) {
    return WaitUntil([&] { return PopupShown(x, pid); }, ms) && Keys(keys) &&
           WaitUntil([&] { return !PopupShown(x, pid); }, ms);
}

// The context menu of the control at `at` (right button), and keys through it.
inline bool MenuKeys(XServer& x, qint64 pid, xcb_window_t window, const QPoint& at,
                     const QStringList& keys, int ms) {
    return ClickAt(window, at, 1, kRightButton) && KeysToPopup(x, pid, keys, ms);
}

// ---- Eyes ----

// The window's pixels as the X server holds them.
class Screen {
  public:
    explicit Screen(const char* display = nullptr) : connection_(xcb_connect(display, nullptr)) {}
    ~Screen() { xcb_disconnect(connection_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    QRect Geometry(xcb_window_t window) {
        xcb_get_geometry_reply_t* reply =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        QRect rect;
        if (reply) rect = QRect(reply->x, reply->y, reply->width, reply->height);
        free(reply);
        return rect;
    }
    QSize Size(xcb_window_t window) { return Geometry(window).size(); }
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
    // The whole window as shown.
    QImage Grab(xcb_window_t window) { return Grab(window, QRect(QPoint(0, 0), Size(window))); }
    // The window as shown, written as `name`.png into the folder KORVANE_SHOT_DIR names (for
    // a look at it by eye); nothing when it names none.
    void Save(xcb_window_t window, const QString& name) {
        const QString folder = qEnvironmentVariable("KORVANE_SHOT_DIR");
        if (folder.isEmpty()) return;
        const QImage shown = Grab(window);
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

// The lines of text in a part of a picture: runs of pixel rows holding a pixel brighter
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

// Pixels inside the grey band the captions of AddCaption stand on, in the lower part of a
// pane (below the counter's cells, where the picture is an even lighter grey): the band's
// colour, 3 pixels to either side too, so that the blend at a picture's edge does not count.
inline int CaptionPixels(const QImage& pane) {
    const auto band = [&](int x, int y) {
        const QRgb p = pane.pixel(x, y);
        return std::abs(qRed(p) - 80) < 8 && std::abs(qGreen(p) - 80) < 8 &&
               std::abs(qBlue(p) - 80) < 8;
    };
    int count = 0;
    for (int y = pane.height() * 65 / 100; y < pane.height(); ++y)
        for (int x = 3; x + 3 < pane.width(); ++x)
            count += band(x - 3, y) && band(x, y) && band(x + 3, y);
    return count;
}

// ---- Waits on what the screen shows ----

// Whether `read` gives one value twice `apart` ms apart (a window that has stopped moving, a
// picture that holds); that value in `now`. The gap is what "holds" means here.
template <typename Value, typename Read>
bool HoldsFor(Read read, Value& now, int apart) {
    const Value before = read();
    QTest::qWait(apart);
    now = read();
    return now == before;
}

template <typename Value, typename Read>
bool WaitUntilSteady(Read read, Value& steady, int apart, int ms) {
    return WaitUntil([&] { return HoldsFor(read, steady, apart); }, ms);
}

// The window's place once it holds still for `apart` ms (it grows to a picture, then is
// centred).
inline bool WaitForSteadyGeometry(Screen& screen, xcb_window_t window, QRect& geometry, int ms,
                                  int apart = 500) {
    return WaitUntilSteady([&] { return screen.Geometry(window); }, geometry, apart, ms);
}

// The picture in `rect` once it holds for 300 ms (not null: something is shown).
inline bool WaitForStill(Screen& screen, xcb_window_t window, const QRect& rect, int ms,
                         QImage* still = nullptr) {
    QImage shown;
    const bool held = WaitUntil(
        [&] {
            return HoldsFor([&] { return screen.Grab(window, rect); }, shown, 300) &&
                   !shown.isNull();
        },
        ms);
    if (still) *still = shown;
    return held;
}

// The first clicks count once the window has painted its tab row.
inline bool WaitForTabRow(Screen& screen, xcb_window_t window, int ms) {
    return WaitUntil(
        [&] {
            return screen.LitPixels(window, QRect(0, 0, screen.Size(window).width(), 30)) > 100;
        },
        ms);
}

// A click on a page's tab, returning once the page area shows another page that has finished
// painting.
inline bool ShowPage(Screen& screen, xcb_window_t window, int page, int ms) {
    const QRect area = PageArea(screen.Size(window));
    const QImage before = screen.Grab(window, area);
    if (!ClickAt(window, TabCentre(page))) return false;
    return WaitUntil([&] { return DifferentPixels(screen.Grab(window, area), before) > 0; }, ms) &&
           WaitForStill(screen, window, area, ms);
}

// Clicks `button` until the pixels of `label` change, as a user clicks again: a speed change
// holds the speed buttons for a moment, where a click is not taken. False after `ms`.
inline bool ClickUntilChanged(Screen& screen, xcb_window_t window, const QRect& label,
                              const QPoint& button, int ms) {
    const QImage before = screen.Grab(window, label);
    auto changed = [&] { return DifferentPixels(screen.Grab(window, label), before) > 0; };
    QElapsedTimer trying;
    trying.start();
    while (!changed()) {
        if (trying.elapsed() > ms || !ClickAndRest(window, button)) return false;
        WaitUntil(changed, 1000);
    }
    return true;
}

// The video area's pixels change within `ms`: pictures are playing there (the gap between the
// two looks is what is measured).
inline bool Playing(Screen& screen, xcb_window_t window, int ms = 700) {
    const QImage before = screen.Grab(window);
    QTest::qWait(ms);
    const QImage after = screen.Grab(window);
    if (before.size() != after.size() || before.isNull()) return false;
    const QRect area = VideoIn(after.size());
    int changed = 0;
    for (int y = area.top(); y < area.bottom(); y += 2)
        for (int x = area.left(); x < area.right(); x += 2)
            changed += before.pixel(x, y) != after.pixel(x, y);
    return changed > 200;
}

// The cut button shows the cut-mark strip: true once the strip is drawn.
inline bool ShowCutStrip(Screen& screen, xcb_window_t window, const QSize& size, int ms) {
    const QRect strip = ControlIn(size, kIdCutSlider, true);
    const QImage noStrip = screen.Grab(window, strip);
    return ClickAt(window, ControlIn(size, kIdCut).center()) &&
           WaitUntil([&] { return DifferentPixels(screen.Grab(window, strip), noStrip) > 0; }, ms);
}

// Keys through the context menu of the cut-mark strip (Add Point, Back up ...).
inline bool StripMenuKeys(XServer& x, qint64 pid, xcb_window_t window, const QSize& size,
                          const QStringList& keys, int ms) {
    return MenuKeys(x, pid, window, ControlIn(size, kIdCutSlider, true).center(), keys, ms);
}

// ---- Frame counters ----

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

// Frame numbers as a line of text, for a failure's message.
inline std::string NumbersText(const std::vector<int>& numbers) {
    std::string text;
    for (int n : numbers) text += std::to_string(n) + " ";
    return text;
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

// The pane whose frame is the selected pane's colour (cyan), of a grid of side x side panes
// over the video area `video`: the cell with the most cyan (a frame's edges reach into the
// cells beside it); -1 when none has a frame's worth.
inline int FramedPane(const QImage& video, int side) {
    int framed = -1, most = 100;
    for (int pane = 0; pane < side * side; ++pane) {
        const QRect cell((pane % side) * video.width() / side,
                         (pane / side) * video.height() / side, video.width() / side,
                         video.height() / side);
        int cyan = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x) {
                const QRgb p = video.pixel(x, y);
                cyan += qRed(p) < 60 && qGreen(p) > 200 && qBlue(p) > 200;
            }
        if (cyan <= most) continue;
        most = cyan;
        framed = pane;
    }
    return framed;
}

// ---- The prompt layer ----

// The prompt layer's log, a line per prompt.
inline QStringList LogLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

// One more answer at the end of the answer script.
inline bool AppendAnswer(const QString& script, const QString& line) {
    QFile file(script);
    if (!file.open(QIODevice::Append)) return false;
    return file.write((line + "\n").toUtf8()) > 0;
}

}  // namespace player_test
