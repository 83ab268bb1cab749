// The window that holds the nine video panes of the player: layouts of 1, 4 or 9 panes, the
// selected pane (the selected window of the whole program), frames around the panes, one pane
// enlarged by a double-click, and one callback that reports these changes to the owner.
//
// The grid's state is a static object; its widgets exist only between Create and the end of
// the parent widget (a static widget would exist before the application object). The pane
// handles and the selected pane may be read from any thread; everything else is UI-thread only.
#pragma once

#include <QPointer>
#include <array>
#include <atomic>

#include "platform/win_types.h"

class QPainter;
class QWidget;

// Events of the grid's callback.
enum GridEvent : int {
    kGridEventFullView = 0,    // one pane fills the grid / zoom requested
    kGridEventLayoutBack = 1,  // back to the layout / zoom reset
    kGridEventLayout = 2,      // the layout was set
};

// Events of the mouse callback.
enum GridMouseEvent : int {
    kGridMouseLeftDown = 0,
    kGridMouseLeftUp = 1,
    kGridMouseMove = 2,
};

using GridEventCallback = int (*)(int event, void* user);
using GridMouseCallback = int (*)(int event, int x, int y, void* user);

class CVideoGridDlg {
  public:
    static constexpr int kDialogId = 134;
    static constexpr int kFirstPaneId = 1042;  // pane n is control 1042 + n
    static constexpr int kPaneCount = 9;

    CVideoGridDlg() = default;
    CVideoGridDlg(const CVideoGridDlg&) = delete;
    CVideoGridDlg& operator=(const CVideoGridDlg&) = delete;

    // Builds the grid window and its nine video panes as a child of `parent` and starts from
    // the state the grid has at construction. False when a grid window already exists.
    bool Create(QWidget* parent);
    // Destroys the grid window (also done by the parent's end).
    void DestroyWindow();
    // Called by the grid window as it goes: the panes are forgotten before they are destroyed.
    void ForgetWindow();
    QWidget* Window() const { return window_; }

    void SetCallbacks(GridEventCallback callback, void* user);
    void SetMouseCallback(GridMouseCallback callback, void* user);

    // Arranges 1, 4 or 9 equal panes, keeps the count as layout and pane count, resets the
    // double-click counter and reports event 2. Keeps the selected pane and the full-view flag.
    // Other counts are refused (false, nothing changes).
    bool SetLayout(int paneCount);
    // n is taken as one byte: pane n becomes the selected one when below 9.
    void SelectPane(int n);
    BYTE GetCurrentPane() const { return static_cast<BYTE>(selected_.load()); }
    // The video pane n (taken as one byte); null for 9 and above or without a window.
    HWND GetPaneHwnd(int n) const;
    BOOL IsFullView() const { return fullView_ ? TRUE : FALSE; }
    // Pane n (taken as one byte, below 9) is selected and fills the grid alone; event 0.
    void ShowSinglePane(int n);
    // Full view: the selected pane fills the grid again; otherwise the layout is set again.
    void Relayout();
    // After the owner resized the grid: as Relayout; on the one-pane layout the shown pane is
    // fitted again as it was placed (equal grid, full view or single-pane show), with no event.
    void RefitFullView();

    int Layout() const { return layout_; }
    int PaneCount() const { return paneCount_; }

    // Mouse input on the grid's client area (the panes let it through), client coordinates.
    void OnLButtonDown(int x, int y);
    void OnRButtonDown(int x, int y);
    void OnLButtonDblClk(int x, int y);
    void OnMouseMove(int x, int y);
    void OnLButtonUp(int x, int y);

    // The grid window's paint: black, and a 2-pixel frame just outside every shown pane.
    void PaintFrames(QPainter& painter) const;

  private:
    // How the shown panes were last placed, so that a resize can place them again alike.
    enum class Placement { kEqualGrid, kFullView, kSinglePane };

    void ArrangeEqualGrid(int paneCount);
    // Pane n over the rectangle `placement` gives it, every other pane hidden with zero size.
    void ShowOnly(int n, Placement placement);
    // The first shown pane whose rectangle (grown by `grow`) holds the point, -1 when none;
    // `hits` receives how many did.
    int HitPane(int x, int y, int grow, int* hits = nullptr) const;
    void Notify(int event);
    void Repaint();
    QWidget* Pane(int n) const { return panes_[n].load(); }

    std::atomic<int> selected_{0};
    bool fullView_ = false;
    int doubleClicks_ = 0;  // image mode only
    GridEventCallback callback_ = nullptr;
    void* callbackUser_ = nullptr;
    GridMouseCallback mouseCallback_ = nullptr;
    void* mouseUser_ = nullptr;
    int paneCount_ = 4;
    int layout_ = 4;
    Placement placement_ = Placement::kEqualGrid;

    QPointer<QWidget> window_;
    std::array<std::atomic<QWidget*>, kPaneCount> panes_{};
};

// The one grid of the program.
extern CVideoGridDlg g_videoGrid;
