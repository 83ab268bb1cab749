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
QRect PageArea(const QSize& window);

// A control of the player panel in the window, as the panel lays it out.
QRect ControlIn(const QSize& window, int controlId, bool cutShown = false);

// The pictures' part of the panel's video area, clear of its frame.
QRect VideoIn(const QSize& window, bool cutShown = false);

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
QPoint TabCentre(int page);

// ---- Hands ----

bool Xdotool(const QStringList& arguments);

// Moves the pointer there, returning once the server has it there: what the player gets next
// comes after the move.
bool MoveTo(xcb_window_t window, const QPoint& at);

constexpr int kLeftButton = 1;
constexpr int kRightButton = 3;
constexpr int kWheelDown = 5;

// `clicks` clicks of `button` at a point of the window, the pointer moved there first.
bool ClickAt(xcb_window_t window, const QPoint& at, int clicks = 1, int button = kLeftButton);
// A bool would pass for a count of clicks.
bool ClickAt(xcb_window_t, const QPoint&, bool) = delete;

// A place on the tab row right of the tabs, where nothing reacts to the pointer: it rests
// there between clicks so that no button shows its hover look, and keeps the keyboard focus
// in the window (the X server gives it to the window under the pointer).
constexpr QPoint kPointerRest(620, 16);

bool RestPointer(xcb_window_t window);

// A click as a user makes it, the pointer moved out of the way after.
bool ClickAndRest(xcb_window_t window, const QPoint& at, int clicks = 1);
bool ClickAndRest(xcb_window_t, const QPoint&, bool) = delete;

// Keys to the window that has the focus, such as "ctrl+a", "Down" or "Return".
bool Keys(const QStringList& keys);

bool Type(const QString& text);

// A menu or drop-down list the player shows is a window of its own beside the main window.
bool PopupShown(XServer& x, qint64 pid);

// Keys to the menu or list just opened, once it is shown; true once it has gone again.
bool KeysToPopup(XServer& x, qint64 pid, const QStringList& keys, int ms);

// The context menu of the control at `at` (right button), and keys through it.
bool MenuKeys(XServer& x, qint64 pid, xcb_window_t window, const QPoint& at,
              const QStringList& keys, int ms);

// ---- Eyes ----

// The window's pixels as the X server holds them.
class Screen {
  public:
    explicit Screen(const char* display = nullptr) : connection_(xcb_connect(display, nullptr)) {}
    ~Screen() { xcb_disconnect(connection_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    QRect Geometry(xcb_window_t window);
    QSize Size(xcb_window_t window) { return Geometry(window).size(); }
    // Read from the root window, as the screen shows it (the window's own contents may be
    // kept by its children).
    QImage Grab(xcb_window_t window, const QRect& rect);
    // The whole window as shown.
    QImage Grab(xcb_window_t window) { return Grab(window, QRect(QPoint(0, 0), Size(window))); }
    // The window as shown, written as `name`.png into the folder KORVANE_SHOT_DIR names (for
    // a look at it by eye); nothing when it names none.
    void Save(xcb_window_t window, const QString& name);
    // How many of the rectangle's pixels are not (nearly) black.
    int LitPixels(xcb_window_t window, const QRect& rect);

  private:
    xcb_connection_t* connection_;
};

// How many pixels of two pictures of one size differ (all of them when the sizes differ).
int DifferentPixels(const QImage& a, const QImage& b);

// The lines of text in a part of a picture: runs of pixel rows holding a pixel brighter
// than `bright`, apart by at least one row without one.
int TextLines(const QImage& window, const QRect& part, int bright = 150);

// Pixels inside the grey band the captions of AddCaption stand on, in the lower part of a
// pane (below the counter's cells, where the picture is an even lighter grey): the band's
// colour, 3 pixels to either side too, so that the blend at a picture's edge does not count.
int CaptionPixels(const QImage& pane);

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
bool WaitForSteadyGeometry(Screen& screen, xcb_window_t window, QRect& geometry, int ms,
                           int apart = 500);

// The picture in `rect` once it holds for 300 ms (not null: something is shown).
bool WaitForStill(Screen& screen, xcb_window_t window, const QRect& rect, int ms,
                  QImage* still = nullptr);

// The first clicks count once the window has painted its tab row.
bool WaitForTabRow(Screen& screen, xcb_window_t window, int ms);

// A click on a page's tab, returning once the page area shows another page that has finished
// painting.
bool ShowPage(Screen& screen, xcb_window_t window, int page, int ms);

// Clicks `button` until the pixels of `label` change, as a user clicks again: a speed change
// holds the speed buttons for a moment, where a click is not taken. False after `ms`.
bool ClickUntilChanged(Screen& screen, xcb_window_t window, const QRect& label,
                       const QPoint& button, int ms);

// The video area's pixels change within `ms`: pictures are playing there (the gap between the
// two looks is what is measured).
bool Playing(Screen& screen, xcb_window_t window, int ms = 700);

// The cut button shows the cut-mark strip: true once the strip is drawn.
bool ShowCutStrip(Screen& screen, xcb_window_t window, const QSize& size, int ms);

// Keys through the context menu of the cut-mark strip (Add Point, Back up ...).
bool StripMenuKeys(XServer& x, qint64 pid, xcb_window_t window, const QSize& size,
                   const QStringList& keys, int ms);

// ---- Frame counters ----

// The box of the pixels that are not (nearly) black: where a counter picture lies.
QRect LitBox(const QImage& image);

// The frame number of the counter picture lying at `box` in `image`; -1 when it cannot be read
// (no picture, a picture caught half drawn, text over the cells).
int ReadCounterIn(const QImage& image, const QRect& box);

int ReadCounter(const QImage& image);

// Frame numbers as a line of text, for a failure's message.
std::string NumbersText(const std::vector<int>& numbers);

// The frame numbers shown in a grid of side x side panes laid over `image`, row by row.
std::vector<int> ReadPaneCounters(const QImage& image, int side);

// The pane whose frame is the selected pane's colour (cyan), of a grid of side x side panes
// over the video area `video`: the cell with the most cyan (a frame's edges reach into the
// cells beside it); -1 when none has a frame's worth.
int FramedPane(const QImage& video, int side);

// ---- The prompt layer ----

// The prompt layer's log, a line per prompt.
QStringList LogLines(const QString& path);

// One more answer at the end of the answer script.
bool AppendAnswer(const QString& script, const QString& line);

}  // namespace player_test
