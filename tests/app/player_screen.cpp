/*
 * Works a player window from outside as a user does: xdotool sends pointer and keys, and pixels
 * read from the X server show the result. The geometry helpers turn a window size and a control id
 * into a rectangle in window coordinates, which the clicks and Screen::Grab both take. A true
 * result from an input function means only that xdotool succeeded, so the functions that need an
 * effect grab a picture before the click and poll until it differs. The image functions at the end
 * work on grabbed pictures and read frame counters, text lines and the framed pane from them.
 */
#include "tests/app/player_screen.h"

namespace player_test {

// The layout's own size has a fixed page rectangle. Other sizes lose 32 pixels at the top and 30
// at the bottom: 1000x700 gives a page at (0, 32) of 1000x638.
QRect PageArea(const QSize& window) {
    if (window == kWindowOfLayout) return QRect(kPageOrigin, kPageSize);
    return QRect(0, 32, window.width(), window.height() - 30 - 32);
}

// The rectangles are laid out relative to the panel, so they are moved by its corner to become
// window coordinates.
QRect ControlIn(const QSize& window, int controlId, bool cutShown) {
    const QRect panel = PageArea(window);
    return PanelControlRects(panel.width(), panel.height(), cutShown)
        .at(controlId)
        .translated(panel.topLeft());
}

QRect VideoIn(const QSize& window, bool cutShown) {
    return ControlIn(window, kIdVideoArea, cutShown).adjusted(4, 4, -4, -4);
}

// The page must be 0 to 5, an index into the table; page 1 gives x = 96 + 44 = 140.
QPoint TabCentre(int page) {
    constexpr int kTabLeft[] = {2, 96, 188, 280, 372, 464};
    return QPoint(kTabLeft[page] + 44, 15);
}

// Waits for xdotool to end. A program that cannot be started gives a negative code, so that is
// false as well.
bool Xdotool(const QStringList& arguments) {
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

// With --sync xdotool returns after the pointer has moved, so a click sent next lands at the new
// place.
bool MoveTo(xcb_window_t window, const QPoint& at) {
    return Xdotool({"mousemove", "--sync", "--window", QString::number(window),
                    QString::number(at.x()), QString::number(at.y())});
}

bool ClickAt(xcb_window_t window, const QPoint& at, int clicks, int button) {
    if (!MoveTo(window, at)) return false;
    if (clicks == 1) return Xdotool({"click", QString::number(button)});
    // One call sends the repeated clicks 80 ms apart; separate calls would add a process start
    // between them and could miss the double-click time.
    return Xdotool(
        {"click", "--repeat", QString::number(clicks), "--delay", "80", QString::number(button)});
}

bool RestPointer(xcb_window_t window) {
    return MoveTo(window, kPointerRest);
}

bool ClickAndRest(xcb_window_t window, const QPoint& at, int clicks) {
    const bool clicked = ClickAt(window, at, clicks);
    // RestPointer stands first so that the pointer is moved away even when the click failed.
    return RestPointer(window) && clicked;
}

// No window is named, so the keys go to whichever window has the focus.
bool Keys(const QStringList& keys) {
    return Xdotool(QStringList{"key", "--delay", "60"} + keys);
}

bool Type(const QString& text) {
    return Xdotool({"type", "--delay", "60", text});
}

// A popup is recognised as a second shown window of the process, wider than the 100 pixels
// WindowsOf asks for by default.
bool PopupShown(XServer& x, qint64 pid) {
    return x.WindowsOf(pid).size() > 1;
}

bool KeysToPopup(XServer& x, qint64 pid, const QStringList& keys, int ms) {
    // Keys sent before the popup is up would reach another window. Each of the two waits may take
    // the full ms.
    return WaitUntil([&] { return PopupShown(x, pid); }, ms) && Keys(keys) &&
           WaitUntil([&] { return !PopupShown(x, pid); }, ms);
}

bool MenuKeys(XServer& x, qint64 pid, xcb_window_t window, const QPoint& at,
              const QStringList& keys, int ms) {
    return ClickAt(window, at, 1, kRightButton) && KeysToPopup(x, pid, keys, ms);
}

QRect Screen::Geometry(xcb_window_t window) {
    // The caller owns an xcb reply and must free it; a window that has gone gives null and so an
    // empty rectangle. The position is relative to the parent, which Grab can use as a screen
    // position for direct children of the root.
    xcb_get_geometry_reply_t* reply =
        xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
    QRect rect;
    if (reply) rect = QRect(reply->x, reply->y, reply->width, reply->height);
    free(reply);
    return rect;
}

QImage Screen::Grab(xcb_window_t window, const QRect& rect) {
    const QPoint origin = Geometry(window).topLeft();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    // Reading from the root gives what the screen shows, including other windows lying over this
    // one. A rectangle reaching off the screen makes the request fail, and the result is a null
    // image.
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection_,
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, root, origin.x() + rect.x(),
                      origin.y() + rect.y(), rect.width(), rect.height(), ~0u),
        nullptr);
    QImage image;
    if (reply && reply->depth == 24 &&
        xcb_get_image_data_length(reply) >= rect.width() * rect.height() * 4) {
        // The QImage only wraps the reply's memory, so it must be copied before the reply is
        // freed.
        image = QImage(xcb_get_image_data(reply), rect.width(), rect.height(), QImage::Format_RGB32)
                    .copy();
    }
    free(reply);
    return image;
}

void Screen::Save(xcb_window_t window, const QString& name) {
    const QString folder = qEnvironmentVariable("KORVANE_SHOT_DIR");
    if (folder.isEmpty()) return;
    const QImage shown = Grab(window);
    if (!shown.save(folder + "/" + name + ".png"))
        qWarning("no picture of %s (%dx%d)", qPrintable(name), shown.width(), shown.height());
}

int Screen::LitPixels(xcb_window_t window, const QRect& rect) {
    const QImage image = Grab(window, rect);
    int lit = 0;
    // Looks at every second pixel both ways, so the count is about a quarter of the lit area: a
    // fully lit 100x30 part gives 50 * 15 = 750.
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QRgb pixel = image.pixel(x, y);
            if (qRed(pixel) + qGreen(pixel) + qBlue(pixel) > 60) ++lit;
        }
    }
    return lit;
}

int DifferentPixels(const QImage& a, const QImage& b) {
    // Pictures that cannot be compared count as different, with at least 1, so a failed grab reads
    // as a change to callers testing for > 0.
    if (a.size() != b.size() || a.isNull()) return std::max(a.width() * a.height(), 1);
    int different = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) different += a.pixel(x, y) != b.pixel(x, y);
    }
    return different;
}

int TextLines(const QImage& window, const QRect& part, int bright) {
    const QImage image = window.copy(part);
    int lines = 0;
    bool inLine = false;
    for (int y = 0; y < image.height(); ++y) {
        bool lit = false;
        for (int x = 0; x < image.width() && !lit; ++x) lit = qGray(image.pixel(x, y)) > bright;
        // A run of rows with a bright pixel is one line and a dark row ends it: lit rows 3-10 and
        // 14-21 give 2.
        if (lit && !inLine) ++lines;
        inLine = lit;
    }
    return lines;
}

int CaptionPixels(const QImage& pane) {
    const auto band = [&](int x, int y) {
        const QRgb p = pane.pixel(x, y);
        return std::abs(qRed(p) - 80) < 8 && std::abs(qGreen(p) - 80) < 8 &&
               std::abs(qBlue(p) - 80) < 8;
    };
    int count = 0;
    // Searches the lower 35 percent, from row 130 of 200. A pixel counts when those 3 to its left
    // and right are also within 73 to 87 in each channel, which leaves out thin strokes.
    for (int y = pane.height() * 65 / 100; y < pane.height(); ++y)
        for (int x = 3; x + 3 < pane.width(); ++x)
            count += band(x - 3, y) && band(x, y) && band(x + 3, y);
    return count;
}

bool WaitForSteadyGeometry(Screen& screen, xcb_window_t window, QRect& geometry, int ms,
                           int apart) {
    return WaitUntilSteady([&] { return screen.Geometry(window); }, geometry, apart, ms);
}

bool WaitForStill(Screen& screen, xcb_window_t window, const QRect& rect, int ms, QImage* still) {
    QImage shown;
    const bool held = WaitUntil(
        [&] {
            // Failed grabs would equal each other and seem still, hence the null check.
            return HoldsFor([&] { return screen.Grab(window, rect); }, shown, 300) &&
                   !shown.isNull();
        },
        ms);
    if (still) *still = shown;
    return held;
}

bool WaitForTabRow(Screen& screen, xcb_window_t window, int ms) {
    return WaitUntil(
        [&] {
            return screen.LitPixels(window, QRect(0, 0, screen.Size(window).width(), 30)) > 100;
        },
        ms);
}

bool ShowPage(Screen& screen, xcb_window_t window, int page, int ms) {
    const QRect area = PageArea(screen.Size(window));
    // Must be grabbed before the click. Asking for the page already shown brings no change of
    // page, so on a motionless page this waits out ms and returns false.
    const QImage before = screen.Grab(window, area);
    if (!ClickAt(window, TabCentre(page))) return false;
    return WaitUntil([&] { return DifferentPixels(screen.Grab(window, area), before) > 0; }, ms) &&
           WaitForStill(screen, window, area, ms);
}

bool ClickUntilChanged(Screen& screen, xcb_window_t window, const QRect& label,
                       const QPoint& button, int ms) {
    const QImage before = screen.Grab(window, label);
    auto changed = [&] { return DifferentPixels(screen.Grab(window, label), before) > 0; };
    QElapsedTimer trying;
    trying.start();
    // Clicks again after each second without a change, always comparing with the picture from
    // before the first click. The limit is checked between clicks, so the call can outlast ms by
    // about a second.
    while (!changed()) {
        if (trying.elapsed() > ms || !ClickAndRest(window, button)) return false;
        WaitUntil(changed, 1000);
    }
    return true;
}

bool Playing(Screen& screen, xcb_window_t window, int ms) {
    const QImage before = screen.Grab(window);
    // Here ms is the gap between the two pictures, not a patience: the call always takes at least
    // that long.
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

bool ShowCutStrip(Screen& screen, xcb_window_t window, const QSize& size, int ms) {
    const QRect strip = ControlIn(size, kIdCutSlider, true);
    const QImage noStrip = screen.Grab(window, strip);
    return ClickAt(window, ControlIn(size, kIdCut).center()) &&
           WaitUntil([&] { return DifferentPixels(screen.Grab(window, strip), noStrip) > 0; }, ms);
}

bool StripMenuKeys(XServer& x, qint64 pid, xcb_window_t window, const QSize& size,
                   const QStringList& keys, int ms) {
    // The click goes to where the strip lies when shown, so ShowCutStrip must have succeeded
    // first.
    return MenuKeys(x, pid, window, ControlIn(size, kIdCutSlider, true).center(), keys, ms);
}

QRect LitBox(const QImage& image) {
    // The edges start crossed, so the first lit pixel sets all four; right stays -1 when nothing
    // is lit. Rows are read as QRgb, which needs a 32-bit image such as Grab returns.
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

int ReadCounterIn(const QImage& image, const QRect& box) {
    if (box.width() < 2 * fixtures::kCounterBits || box.height() < 20) return -1;
    auto cellBit = [&](int bit, bool inverse) {
        const fixtures::CounterCell cell = fixtures::CounterCellAt(bit, inverse);
        // The middle half of the cell: clear of the scaled edges.
        const double w = cell.right - cell.left, h = cell.bottom - cell.top;
        // Cells are fractions of the box. A cell from 0.25 to 0.5 in a box 400 wide at x = 10 is
        // read from 135 to 185.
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
        // A mean from 100 to 200 is neither black nor white and makes the whole number unreadable.
        return mean > 200 ? 1 : mean < 100 ? 0 : -1;
    };
    int number = 0;
    for (int bit = 0; bit < fixtures::kCounterBits; ++bit) {
        const int value = cellBit(bit, false);
        // Each bit is drawn a second time inverted, and both must agree; an unreadable inverse,
        // -1, never equals 1 - value.
        if (value < 0 || cellBit(bit, true) != 1 - value) return -1;
        // The highest bit comes first: 1, 0, 1 grows as 1, 2, 5.
        number = number * 2 + value;
    }
    return number;
}

int ReadCounter(const QImage& image) {
    return image.isNull() ? -1 : ReadCounterIn(image, LitBox(image));
}

std::string NumbersText(const std::vector<int>& numbers) {
    std::string text;
    for (int n : numbers) text += std::to_string(n) + " ";
    return text;
}

std::vector<int> ReadPaneCounters(const QImage& image, int side) {
    std::vector<int> numbers;
    if (image.isNull()) return std::vector<int>(static_cast<std::size_t>(side * side), -1);
    for (int row = 0; row < side; ++row)
        for (int column = 0; column < side; ++column) {
            // Stays 3 pixels inside the pane so that a border is not taken for the picture's edge:
            // with 600 pixels and 3 panes a side, column 1 starts at 203 and is 194 wide.
            const QRect pane(column * image.width() / side + 3, row * image.height() / side + 3,
                             image.width() / side - 6, image.height() / side - 6);
            numbers.push_back(ReadCounter(image.copy(pane)));
        }
    return numbers;
}

int FramedPane(const QImage& video, int side) {
    // A pane needs more than 100 cyan pixels to count as framed, and the one with the most wins;
    // otherwise the result is -1.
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

QStringList LogLines(const QString& path) {
    QFile file(path);
    // A log that does not exist yet reads as no lines, so callers can poll for it.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
}

bool AppendAnswer(const QString& script, const QString& line) {
    QFile file(script);
    // Append keeps the earlier answers and creates the script if it is missing.
    if (!file.open(QIODevice::Append)) return false;
    return file.write((line + "\n").toUtf8()) > 0;
}

}  // namespace player_test
