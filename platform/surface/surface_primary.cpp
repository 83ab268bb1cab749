#include "platform/surface/surface_primary.h"

#include <QImage>
#include <QMetaObject>
#include <QWidget>
#include <map>

namespace platform {

namespace {

// Live panes by handle, so that a worker can turn a window handle into its surface without
// touching a widget that may already be gone.
std::mutex g_registryMutex;
std::map<const QWidget*, std::weak_ptr<PrimarySurface>>& Registry() {
    static std::map<const QWidget*, std::weak_ptr<PrimarySurface>> registry;
    return registry;
}

}  // namespace

struct PrimarySurface::Presented {
    QImage picture;
    SurfaceRect source, destination;
};

PrimarySurface::PrimarySurface() : presented_(std::make_unique<Presented>()) {}
PrimarySurface::~PrimarySurface() = default;

std::shared_ptr<PrimarySurface> PrimarySurface::ForWindow(HWND window) {
    if (!window) return nullptr;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = Registry().find(window);
    return it == Registry().end() ? nullptr : it->second.lock();
}

std::shared_ptr<PrimarySurface> PrimarySurface::Attach(QWidget* pane) {
    std::shared_ptr<PrimarySurface> surface(new PrimarySurface());
    surface->pane_ = pane;
    surface->state_.alive = true;
    std::lock_guard<std::mutex> lock(g_registryMutex);
    Registry()[pane] = surface;
    return surface;
}

void PrimarySurface::Detach() {
    QWidget* pane;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        pane = pane_;
        pane_ = nullptr;
        state_ = PaneState();
        presented_->picture = QImage();
    }
    std::lock_guard<std::mutex> lock(g_registryMutex);
    auto it = Registry().find(pane);
    if (it != Registry().end() && it->second.lock().get() == this) Registry().erase(it);
}

PaneState PrimarySurface::State() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

void PrimarySurface::Publish(const PaneState& state) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pane_) return;
    state_ = state;
    state_.alive = true;
}

bool PrimarySurface::Present(PictureSurface& picture, const SurfaceRect& source,
                             const SurfaceRect& destination) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!pane_) return false;
    picture.SwapImage(presented_->picture);
    presented_->source = source;
    presented_->destination = destination;
    // One repaint request in flight is enough; the pane paints whatever is latest.
    if (!repaintPosted_.exchange(true)) {
        QWidget* pane = pane_;
        QMetaObject::invokeMethod(
            pane,
            [this, pane] {
                repaintPosted_ = false;
                pane->update();
            },
            Qt::QueuedConnection);
    }
    return true;
}

bool PrimarySurface::Latest(QImage* picture, SurfaceRect* source, SurfaceRect* destination) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (presented_->picture.isNull()) return false;
    *picture = presented_->picture;
    *source = presented_->source;
    *destination = presented_->destination;
    return true;
}

void PrimarySurface::ClearPicture() {
    std::lock_guard<std::mutex> lock(mutex_);
    presented_->picture = QImage();
}

}  // namespace platform
