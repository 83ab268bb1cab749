#include "shell/controls/picture_button.h"

#include <QPainter>

#include "shell/assets/resource_registry.h"

namespace {

// Width of the frame's pen: the platform's drag-rectangle width.
constexpr int kFramePenWidth = 4;

}  // namespace

CPictureButton::CPictureButton(bool frame, QWidget* parent) : QPushButton(parent), m_frame(frame) {}

void CPictureButton::SetBitmap(int bitmapId) {
    m_bitmap = shell::LoadResourceImage(bitmapId);
    update();
}

void CPictureButton::paintEvent(QPaintEvent*) {
    if (m_bitmap.isNull()) return;
    if (m_frame) {
        // The outline goes into the bitmap itself, as large as the button, before the stretch.
        QPainter frame(&m_bitmap);
        frame.setPen(QPen(Qt::black, kFramePenWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        const int w = width();
        const int h = height();
        const QPoint corners[] = {{0, 0}, {w, 0}, {w, h}, {0, h}, {0, 0}};
        frame.drawPolyline(corners, 5);
    }
    QPainter painter(this);
    painter.drawImage(rect(), m_bitmap);
}
