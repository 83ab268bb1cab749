/*
 * Ties a widget on the UI thread to the primary surface through which workers hand over pictures.
 * Show, hide, move, resize and paint events push the pane's geometry and visibility out to that
 * surface, and painting pulls the latest picture back from it.
 */
#include "platform/surface/video_pane.h"

#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

#include "platform/surface/surface_primary.h"

namespace platform {

namespace {

// Uses width and height because QRect's corner form counts the right and bottom edges as inside: 0
// to 640 must give 640 columns, not 641.
QRect ToQRect(const SurfaceRect& r) {
    return QRect(r.left, r.top, r.Width(), r.Height());
}

}  // namespace

VideoPane::VideoPane(QWidget* parent) : QWidget(parent), primary_(PrimarySurface::Attach(this)) {
    // Qt no longer erases the background, so paintEvent has to cover the whole pane itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::black);
    setPalette(pal);
    PublishState();
}

VideoPane::~VideoPane() {
    // First, so that no worker presents to or posts at a widget being destroyed.
    primary_->Detach();
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
}

QImage VideoPane::PresentedPicture() const {
    QImage picture;
    SurfaceRect source, destination;
    primary_->Latest(&picture, &source, &destination, width(), height());
    // Still null when Latest found no picture, since it then leaves its outputs untouched.
    return picture;
}

void VideoPane::ClearPicture() {
    primary_->ClearPicture();
    update();
}

void VideoPane::PublishState(bool hiding) {
    PaneState s;
    s.alive = true;
    // The flag overrides isVisible(), so hideEvent publishes a hidden pane whatever the widget
    // reports.
    s.visible = !hiding && isVisible();
    const QPoint origin = mapToGlobal(QPoint(0, 0));
    s.left = origin.x();
    s.top = origin.y();
    s.width = width();
    s.height = height();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        s.screenWidth = screen->geometry().width();
        s.screenHeight = screen->geometry().height();
        s.screenDepth = screen->depth();
    }
    primary_->Publish(s);
}

void VideoPane::WatchTopLevel() {
    QWidget* top = window();
    // A pane that is its own window gets these events directly. Running on each show lets a pane
    // moved to another window follow the new one.
    if (top == this || top == watchedWindow_) return;
    if (watchedWindow_) watchedWindow_->removeEventFilter(this);
    watchedWindow_ = top;
    top->installEventFilter(this);
}

void VideoPane::paintEvent(QPaintEvent*) {
    PublishState();  // catches moves of parents between the top level and the pane
    QPainter painter(this);
    QImage picture;
    SurfaceRect source, destination;
    // A picture standing from before a resize is drawn scaled to the pane's new size.
    if (!primary_->Latest(&picture, &source, &destination, width(), height())) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    const QRect target = ToQRect(destination);
    // Black around the picture: the bars of the aspect fitting (none where it fills the pane).
    if (!target.contains(rect())) {
        // An 800 x 600 pane with an 800 x 450 target at top 75 leaves two bars of 75 rows.
        const QRegion bars = QRegion(rect()).subtracted(QRegion(target));
        for (const QRect& r : bars) painter.fillRect(r, Qt::black);
    }
    painter.drawImage(target, picture, ToQRect(source));
}

void VideoPane::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    PublishState();
}

void VideoPane::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    PublishState();
}

void VideoPane::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    WatchTopLevel();
    PublishState();
}

void VideoPane::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    PublishState(true);
}

bool VideoPane::eventFilter(QObject* watched, QEvent* event) {
    // Moving the top level sends the pane no moveEvent, as its position within its parent stays
    // the same; the event is only observed and passed on.
    if (watched == watchedWindow_ &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize ||
         event->type() == QEvent::Show || event->type() == QEvent::Hide))
        PublishState();
    return QWidget::eventFilter(watched, event);
}

}  // namespace platform
