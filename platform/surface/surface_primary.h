// The primary surface: the video pane seen from a worker thread. The pane publishes its
// state here and paints what was presented here; workers never touch the widget itself.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/surface/surface.h"
#include "platform/win_types.h"

class QImage;
class QWidget;

namespace platform {

// What a worker may know of a pane, as the UI thread last published it.
struct PaneState {
    bool alive = false;                            // the pane still exists
    bool visible = false;                          // the pane and its parents are shown
    int left = 0, top = 0, width = 0, height = 0;  // client area in screen coordinates
    int screenWidth = 0, screenHeight = 0;         // the primary screen
    int screenDepth = 0;                           // its bits per pixel
};

class PrimarySurface {
  public:
    // The primary surface of a window; null unless the window is a live video pane. The
    // handle is only looked up, never dereferenced, so a destroyed window is safe to pass.
    static std::shared_ptr<PrimarySurface> ForWindow(HWND window);

    ~PrimarySurface();
    PaneState State() const;
    // Hands a finished picture to the pane and asks it to repaint at the next present tick: the
    // source rectangle of the picture goes into the destination rectangle (pane coordinates). The
    // picture surface gets an image back to reuse. False when the pane is gone. The destination
    // was fitted to a pane of `paneWidth` x `paneHeight` (the pane's published size when not
    // given): a pane resized since draws it scaled to its new size.
    bool Present(PictureSurface& picture, const SurfaceRect& source,
                 const SurfaceRect& destination);
    bool Present(PictureSurface& picture, const SurfaceRect& source, const SurfaceRect& destination,
                 int paneWidth, int paneHeight);

    // UI thread only: used by the pane that owns this surface.
    static std::shared_ptr<PrimarySurface> Attach(QWidget* pane);
    void Detach();
    void Publish(const PaneState& state);
    // The latest presented picture; false when there is none. `destination` is mapped from the
    // pane size it was fitted to onto a pane of `paneWidth` x `paneHeight`.
    bool Latest(QImage* picture, SurfaceRect* source, SurfaceRect* destination, int paneWidth,
                int paneHeight) const;
    void ClearPicture();
    // The present tick: the pane repaints its latest picture.
    void Repaint();

  private:
    struct Presented;
    PrimarySurface();

    std::weak_ptr<PrimarySurface> self_;  // set by Attach, for the present tick
    mutable std::mutex mutex_;
    QWidget* pane_ = nullptr;
    PaneState state_;
    std::unique_ptr<Presented> presented_;
    std::atomic<bool> repaintPosted_{false};
};

// The present tick that repaints the panes with new pictures runs (it stops a few ticks after
// the last picture, so that an idle player wakes for nothing).
bool PresentTickRunning();

}  // namespace platform
