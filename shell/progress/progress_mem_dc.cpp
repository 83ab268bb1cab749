#include "shell/progress/progress_mem_dc.h"

#include <QPaintDevice>

CProgressMemDC::CProgressMemDC(QPainter* target, const QRect& area)
    : m_target(target), m_area(area) {
    const QPaintDevice* device = target->device();
    if ((device && device->devType() == QInternal::Printer) || area.isEmpty()) return;
    // Transparent to start with: what is not drawn leaves the target as it was.
    m_buffer = QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
    m_buffer.fill(Qt::transparent);
    m_painter = std::make_unique<QPainter>(&m_buffer);
    m_painter->translate(-area.topLeft());
}

CProgressMemDC::~CProgressMemDC() {
    if (!m_painter) return;
    m_painter->end();
    m_target->drawImage(m_area.topLeft(), m_buffer);
}
