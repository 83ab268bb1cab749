/*
 * Shows one frame of a strip according to the mouse and passes left-button and move events to the
 * parent. The handlers set the frame before they forward, so parent code running inside the call
 * finds the thumb in its new state. A frame the strip does not have is replaced by frame 0.
 */
#include "shell/controls/skin_slider_thumb.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

CSkinSliderThumb::CSkinSliderThumb(QWidget* parent) : QWidget(parent) {
    setMouseTracking(true);  // hover frames need moves without a button held
}

CSkinSliderThumb::~CSkinSliderThumb() = default;

void CSkinSliderThumb::SetStrip(int bitmapId, int cellWidth, int cellHeight) {
    m_strip = std::make_unique<CImageStrip>(bitmapId, cellWidth, cellHeight, 0);
    setGeometry(0, 0, m_strip->CellWidth(), m_strip->CellHeight());
    update();
}

void CSkinSliderThumb::paintEvent(QPaintEvent*) {
    if (!m_strip) return;
    QPainter painter(this);
    m_strip->DrawCell(&painter, m_frame, false, nullptr);
}

void CSkinSliderThumb::OnMouseHover() {
    m_frame = FrameCount() > 1 ? 1 : 0;
    update();
}

void CSkinSliderThumb::mouseMoveEvent(QMouseEvent* event) {
    // The hover notice comes after the pointer rests 1 ms: at once, as far as anyone can tell.
    if (!m_tracking) {
        // Set once per visit, so the further moves of a drag do not replace the pressed frame;
        // leaveEvent clears it.
        m_tracking = true;
        OnMouseHover();
    }
    Forward(event);
}

void CSkinSliderThumb::leaveEvent(QEvent*) {
    m_frame = 0;
    m_tracking = false;
    update();
}

void CSkinSliderThumb::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        // Qt itself offers an ignored mouse event to the parent, so other buttons need no Forward.
        event->ignore();
        return;
    }
    m_pressed = 1;
    m_frame = FrameCount() >= 3 ? 2 : 0;
    update();
    Forward(event);
}

void CSkinSliderThumb::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_frame = FrameCount() > 1 ? 1 : 0;
    update();
    Forward(event);
}

void CSkinSliderThumb::Forward(QMouseEvent* event) {
    event->accept();  // handled here; the parent gets its own copy below
    QWidget* parent = parentWidget();
    if (!m_forward || !parent) return;
    // The position is moved into the parent's coordinates: with the thumb at x 40, a press at 5
    // arrives as 45. sendEvent returns only after delivery, so a copy on the stack is enough.
    QMouseEvent copy(event->type(), mapToParent(event->position()), event->globalPosition(),
                     event->button(), event->buttons(), event->modifiers());
    QCoreApplication::sendEvent(parent, &copy);
}
