/*
 * Holds the grid's state and turns mouse input into selection, placement and events. The window's
 * handlers call the mouse methods, which change the selected pane and the full-view flag, place
 * the pane widgets through ArrangeEqualGrid or ShowOnly, tell the owner through Notify and request
 * a repaint, which comes back as PaintFrames. The layout count stays as it was while one pane is
 * enlarged, so it is what the grid returns to. Without a window the two placing methods do
 * nothing.
 */
#include "playback/grid/video_grid.h"

#include <QPainter>

#include "platform/surface/video_pane.h"
#include "playback/context/play_channel.h"
#include "playback/grid/grid_layout.h"
#include "playback/grid/video_grid_window.h"
#include "shell/settings.h"

CVideoGridDlg g_videoGrid;

namespace {

const QColor kFrameColor(128, 128, 128);
const QColor kSelectedFrameColor(0, 255, 255);

// A one-pixel outline along the inside of `r`, as a frame brush draws it.
void FrameRect(QPainter& painter, const QRect& r, const QColor& color) {
    if (r.width() <= 0 || r.height() <= 0) return;
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), color);
    // QRect::bottom() is top + height - 1, so this line, like the one at right(), still lies
    // inside the rectangle.
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), color);
    painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), color);
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), color);
}

}  // namespace

bool CVideoGridDlg::Create(QWidget* parent) {
    if (window_) return false;
    selected_ = 0;
    fullView_ = false;
    doubleClicks_ = 0;
    // Create clears both callbacks, so the owner has to set them after it, not before.
    callback_ = nullptr;
    callbackUser_ = nullptr;
    mouseCallback_ = nullptr;
    mouseUser_ = nullptr;
    paneCount_ = 4;
    layout_ = 4;
    placement_ = Placement::kEqualGrid;

    auto* window = new VideoGridWindow(this, parent);
    window_ = window;
    for (int n = 0; n < kPaneCount; ++n) {
        auto* pane = new platform::VideoPane(window);
        pane->setObjectName(QString::number(kFirstPaneId + n));
        // The grid takes every click, also those on a pane.
        pane->setAttribute(Qt::WA_TransparentForMouseEvents);
        pane->setGeometry(0, 0, 0, 0);
        pane->hide();
        // Published only once the pane is set up, because other threads may read the handle. The
        // pane stays hidden until a layout or a single-pane show places it.
        panes_[n] = pane;
    }
    window->show();
    return true;
}

void CVideoGridDlg::DestroyWindow() {
    delete window_.data();  // its destructor forgets the panes
}

void CVideoGridDlg::ForgetWindow() {
    for (auto& pane : panes_) pane = nullptr;
    window_ = nullptr;
}

void CVideoGridDlg::SetCallbacks(GridEventCallback callback, void* user) {
    callback_ = callback;
    callbackUser_ = user;
}

void CVideoGridDlg::SetMouseCallback(GridMouseCallback callback, void* user) {
    mouseCallback_ = callback;
    mouseUser_ = user;
}

HWND CVideoGridDlg::GetPaneHwnd(int n) const {
    // The cast wraps before the range check: -1 becomes 255 and yields null, while 257 becomes
    // pane 1.
    const int pane = static_cast<BYTE>(n);
    return pane < kPaneCount ? Pane(pane) : nullptr;
}

void CVideoGridDlg::Notify(int event) {
    if (callback_) callback_(event, callbackUser_);
}

void CVideoGridDlg::Repaint() {
    if (window_) window_->update();
}

// Only moves and shows widgets and records the placement; layout, full-view flag and events are
// left to the caller. That lets RefitFullView use it after a resize without telling the owner.
void CVideoGridDlg::ArrangeEqualGrid(int paneCount) {
    if (!window_) return;
    placement_ = Placement::kEqualGrid;
    const int columns = GridColumns(paneCount);
    const QSize client = window_->size();
    for (int n = 0; n < kPaneCount; ++n) {
        QWidget* pane = Pane(n);
        if (n < paneCount) {
            pane->setGeometry(EqualGridPaneRect(client, columns, n));
            pane->show();
        } else {
            pane->setGeometry(0, 0, 0, 0);
            pane->hide();
        }
    }
    Repaint();
}

void CVideoGridDlg::ShowOnly(int n, Placement placement) {
    if (!window_) return;
    // The full-view flag is not touched here: callers set it themselves, and RefitFullView relies
    // on it staying as it is.
    placement_ = placement;
    const QRect rect = placement == Placement::kSinglePane ? SinglePaneRect(window_->size())
                                                           : FullViewPaneRect(window_->size());
    for (int i = 0; i < kPaneCount; ++i) {
        QWidget* pane = Pane(i);
        if (i == n) {
            pane->setGeometry(rect);
            pane->show();
        } else {
            pane->setGeometry(0, 0, 0, 0);
            pane->hide();
        }
    }
}

bool CVideoGridDlg::SetLayout(int paneCount) {
    if (GridColumns(paneCount) == 0) return false;
    ArrangeEqualGrid(paneCount);
    layout_ = paneCount;
    paneCount_ = paneCount;
    doubleClicks_ = 0;
    // Sent after the new counts are stored, so a callback that asks for Layout() or PaneCount()
    // gets the new values. This happens even when there is no window to arrange.
    Notify(kGridEventLayout);
    return true;
}

// Moves the selection only; unlike a left click it leaves the sound holds of the channels alone.
void CVideoGridDlg::SelectPane(int n) {
    const int pane = static_cast<BYTE>(n);
    if (pane >= kPaneCount || !Pane(pane)) return;
    selected_ = pane;
    Repaint();
}

void CVideoGridDlg::ShowSinglePane(int n) {
    const int pane = static_cast<BYTE>(n);
    if (pane >= kPaneCount) return;
    selected_ = pane;
    ShowOnly(pane, Placement::kSinglePane);
    // The layout count is kept, so the next double-click in video mode clears this flag and brings
    // the former layout back.
    fullView_ = true;
    Notify(kGridEventFullView);
    Repaint();
}

void CVideoGridDlg::Relayout() {
    if (fullView_) {
        // This uses the full-view rectangle even if the pane was put up by ShowSinglePane, so its
        // origin moves from (1, 1) to (2, 2).
        ShowOnly(selected_, Placement::kFullView);
    } else {
        SetLayout(layout_);
    }
    Repaint();
}

void CVideoGridDlg::RefitFullView() {
    if (layout_ != 1) {
        Relayout();
        return;
    }
    // The one pane follows the grid's new size in the place it has; setting the layout again
    // would send an event and, in image mode, forget the zoom's double-clicks.
    if (placement_ == Placement::kEqualGrid)
        ArrangeEqualGrid(1);
    else
        ShowOnly(selected_, placement_);
    Repaint();
}

int CVideoGridDlg::HitPane(int x, int y, int grow, int* hits) const {
    int first = -1, count = 0;
    for (int n = 0; n < kPaneCount; ++n) {
        QWidget* pane = Pane(n);
        if (!pane || pane->isHidden()) continue;
        const QRect r = pane->geometry().adjusted(-grow, -grow, grow, grow);
        if (!r.contains(x, y)) continue;
        if (first < 0) first = n;
        ++count;
    }
    if (hits) *hits = count;
    return first;
}

void CVideoGridDlg::OnLButtonDown(int x, int y) {
    const int hit = HitPane(x, y, 0);
    if (hit >= 0) {
        selected_ = hit;
        // Only the clicked window is heard.
        for (PlayChannel* channel : g_playChannels)
            channel->audioHold = channel->pane == hit ? 0 : 1;
    }
    // Called for clicks outside the panes too, and after the selection, so the callback already
    // sees the clicked pane as the current one.
    if (mouseCallback_) mouseCallback_(kGridMouseLeftDown, x, y, mouseUser_);
    Repaint();
}

// A right click selects like a left one but changes no sound hold and reaches no callback.
void CVideoGridDlg::OnRButtonDown(int x, int y) {
    const int hit = HitPane(x, y, 0);
    if (hit >= 0) selected_ = hit;
    Repaint();
}

void CVideoGridDlg::OnMouseMove(int x, int y) {
    if (mouseCallback_) mouseCallback_(kGridMouseMove, x, y, mouseUser_);
}

void CVideoGridDlg::OnLButtonUp(int x, int y) {
    if (mouseCallback_) mouseCallback_(kGridMouseLeftUp, x, y, mouseUser_);
}

void CVideoGridDlg::OnLButtonDblClk(int x, int y) {
    if (g_videoMode != 0) {
        // Image mode: on the one-pane layout double-clicks zoom in and out in turn.
        if (layout_ != 1) return;
        // Odd counts ask for zoom, even ones for its reset. SetLayout and Create set the count to
        // 0, so the first double-click after either zooms in.
        ++doubleClicks_;
        Notify(doubleClicks_ % 2 == 1 ? kGridEventFullView : kGridEventLayoutBack);
        return;
    }
    fullView_ = !fullView_;
    // The event goes out before any pane moves, so the callback sees the new flag with the old
    // placement.
    if (layout_ != 1) Notify(fullView_ ? kGridEventFullView : kGridEventLayoutBack);
    if (fullView_) {
        // With one pane there is nothing to enlarge: the first double-click only sets the flag,
        // and the second sets the layout again.
        if (layout_ != 1) {
            int hits = 0;
            // Growing by 2 shares out the 4-pixel gap. At width 640 with 2 columns, pane 0 spans x
            // 4 to 317 and pane 1 starts at 322; grown, they meet at 319 and 320, so a click in
            // that gap still finds one pane. The outermost 2 pixels of the grid belong to none.
            const int hit = HitPane(x, y, 2, &hits);
            if (hits == 1) {
                selected_ = hit;
                ShowOnly(hit, Placement::kFullView);
            } else {
                // Between panes: no full view.
                fullView_ = false;
                SetLayout(layout_);
            }
        }
    } else {
        SetLayout(layout_);
    }
    Repaint();
}

void CVideoGridDlg::PaintFrames(QPainter& painter) const {
    if (!window_) return;
    // The window is marked opaque, so Qt does not clear it first and this fill has to cover all of
    // it.
    painter.fillRect(window_->rect(), Qt::black);
    const int selected = selected_;
    auto frame = [&](int n, const QColor& color) {
        QWidget* pane = Pane(n);
        if (!pane || pane->isHidden()) return;
        const QRect r = pane->geometry();
        // Two outlines, 1 and 2 pixels out, make the frame; neighbouring frames fill the 4-pixel
        // gap exactly without overlapping.
        FrameRect(painter, r.adjusted(-1, -1, 1, 1), color);
        FrameRect(painter, r.adjusted(-2, -2, 2, 2), color);
    };
    for (int n = 0; n < paneCount_ && n < kPaneCount; ++n)
        if (n != selected) frame(n, kFrameColor);
    // The selection can lie outside the layout, such as pane 6 after a change to 4 panes; that
    // pane is hidden, so no selected frame is drawn.
    frame(selected, kSelectedFrameColor);
}
