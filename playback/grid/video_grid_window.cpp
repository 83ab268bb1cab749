/*
 * Passes Qt's paint and mouse events to the grid state, with positions rounded to whole client
 * pixels and clicks sorted by button. The grid object must outlive this window, because the
 * destructor still calls into it.
 */
#include "playback/grid/video_grid_window.h"

#include <QMouseEvent>
#include <QPainter>

#include "playback/grid/video_grid.h"

VideoGridWindow::VideoGridWindow(CVideoGridDlg* grid, QWidget* parent)
    : QWidget(parent), grid_(grid) {
    setObjectName(QString::number(CVideoGridDlg::kDialogId));
    // Without tracking, Qt reports moves only while a button is held down.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

VideoGridWindow::~VideoGridWindow() {
    // Before the panes go: workers asking for a pane's handle get null from here on.
    grid_->ForgetWindow();
}

void VideoGridWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    grid_->PaintFrames(painter);
}

void VideoGridWindow::mousePressEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton)
        grid_->OnLButtonDown(p.x(), p.y());
    else if (event->button() == Qt::RightButton)
        grid_->OnRButtonDown(p.x(), p.y());
}

// Qt sends this in place of the second press, so OnLButtonDown runs once per double-click, while
// OnLButtonUp runs for both releases.
void VideoGridWindow::mouseDoubleClickEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) grid_->OnLButtonDblClk(p.x(), p.y());
}

void VideoGridWindow::mouseMoveEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    grid_->OnMouseMove(p.x(), p.y());
}

void VideoGridWindow::mouseReleaseEvent(QMouseEvent* event) {
    const QPoint p = event->position().toPoint();
    if (event->button() == Qt::LeftButton) grid_->OnLButtonUp(p.x(), p.y());
}
