#include "platform/surface/surface_primary.h"

#include <QCoreApplication>
#include <QImage>
#include <QMetaObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <map>
#include <vector>

namespace platform {

namespace {

// Live panes by handle, so that a worker can turn a window handle into its surface without
// touching a widget that may already be gone.
std::mutex g_registryMutex;
std::map<const QWidget*, std::weak_ptr<PrimarySurface>>& Registry() {
    static std::map<const QWidget*, std::weak_ptr<PrimarySurface>> registry;
    return registry;
}

// One present tick for every pane: the panes that got a new picture since the last tick are
// repainted together, so that a grid of panes costs one repaint pass and one flush a tick,
// not one per picture. The timer runs on the UI thread while pictures come and stops when
// they stop.
constexpr int kPresentTickMs = 16;
constexpr int kIdleTicksBeforeStop = 8;

class PresentTick {
  public:
    // Any thread: the pane's surface has a new picture.
    void Request(const std::shared_ptr<PrimarySurface>& surface) {
        std::lock_guard<std::mutex> lock(mutex_);
        pending_.push_back(surface);
        if (armed_) return;
        armed_ = true;
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;
        QMetaObject::invokeMethod(
            app, [this] { Start(); }, Qt::QueuedConnection);
    }

  private:
    // UI thread.
    void Start() {
        if (!timer_) {
            timer_ = new QTimer(QCoreApplication::instance());
            timer_->setTimerType(Qt::PreciseTimer);
            timer_->setInterval(kPresentTickMs);
            QObject::connect(timer_, &QTimer::timeout, [this] { Tick(); });
        }
        idleTicks_ = 0;
        if (!timer_->isActive()) timer_->start();
        Tick();  // the first picture is not held back a whole tick
    }

    void Tick() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            due_.swap(pending_);  // both keep their room: no allocation per tick
            if (due_.empty() && ++idleTicks_ >= kIdleTicksBeforeStop) {
                armed_ = false;
                if (timer_) timer_->stop();
                return;
            }
        }
        if (!due_.empty()) idleTicks_ = 0;
        for (const std::weak_ptr<PrimarySurface>& weak : due_)
            if (std::shared_ptr<PrimarySurface> surface = weak.lock()) surface->Repaint();
        due_.clear();
    }

  public:
    bool Running() {
        std::lock_guard<std::mutex> lock(mutex_);
        return armed_;
    }

  private:
    std::mutex mutex_;
    std::vector<std::weak_ptr<PrimarySurface>> pending_;  // under mutex_
    std::vector<std::weak_ptr<PrimarySurface>> due_;      // UI thread, swapped under mutex_
    bool armed_ = false;                                  // under mutex_: a tick will come
    QPointer<QTimer> timer_;                              // UI thread
    int idleTicks_ = 0;                                   // UI thread
};

PresentTick& ThePresentTick() {
    static PresentTick* tick = new PresentTick;  // outlives every pane; never destroyed
    return *tick;
}

}  // namespace

bool PresentTickRunning() {
    return ThePresentTick().Running();
}

struct PrimarySurface::Presented {
    QImage picture;
    SurfaceRect source, destination;
    int fittedWidth = 0, fittedHeight = 0;  // the pane size the destination was fitted to
};

namespace {

// One edge of a destination fitted to `from` pixels, moved onto `to` pixels.
std::int32_t MapEdge(std::int32_t edge, int from, int to) {
    if (from <= 0 || from == to) return edge;
    return static_cast<std::int32_t>((std::int64_t{edge} * to + from / 2) / from);
}

}  // namespace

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
    surface->self_ = surface;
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
    return Present(picture, source, destination, -1, -1);
}

bool PrimarySurface::Present(PictureSurface& picture, const SurfaceRect& source,
                             const SurfaceRect& destination, int paneWidth, int paneHeight) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!pane_) return false;
        picture.SwapImage(presented_->picture);
        presented_->source = source;
        presented_->destination = destination;
        const bool given = paneWidth >= 0 && paneHeight >= 0;
        presented_->fittedWidth = given ? paneWidth : state_.width;
        presented_->fittedHeight = given ? paneHeight : state_.height;
    }
    // One repaint request in flight is enough; the pane paints whatever is latest.
    if (!repaintPosted_.exchange(true)) ThePresentTick().Request(self_.lock());
    return true;
}

void PrimarySurface::Repaint() {
    repaintPosted_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    if (pane_) pane_->update();
}

bool PrimarySurface::Latest(QImage* picture, SurfaceRect* source, SurfaceRect* destination,
                            int paneWidth, int paneHeight) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (presented_->picture.isNull()) return false;
    *picture = presented_->picture;
    *source = presented_->source;
    const SurfaceRect& d = presented_->destination;
    const int fw = presented_->fittedWidth, fh = presented_->fittedHeight;
    *destination = {MapEdge(d.left, fw, paneWidth), MapEdge(d.top, fh, paneHeight),
                    MapEdge(d.right, fw, paneWidth), MapEdge(d.bottom, fh, paneHeight)};
    return true;
}

void PrimarySurface::ClearPicture() {
    std::lock_guard<std::mutex> lock(mutex_);
    presented_->picture = QImage();
}

}  // namespace platform
