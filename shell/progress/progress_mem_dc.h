// An off-screen surface for the progress bar: drawing goes to an image of the area, which is
// copied to the target in one block when the surface goes. On a printer it draws straight
// into the target.
#pragma once

#include <QImage>
#include <QPainter>
#include <QRect>
#include <memory>

class CProgressMemDC {
  public:
    CProgressMemDC(QPainter* target, const QRect& area);
    ~CProgressMemDC();
    CProgressMemDC(const CProgressMemDC&) = delete;
    CProgressMemDC& operator=(const CProgressMemDC&) = delete;

    // Draws in the target's coordinates.
    QPainter* Painter() { return m_painter ? m_painter.get() : m_target; }

  private:
    QPainter* m_target;
    QRect m_area;
    QImage m_buffer;
    std::unique_ptr<QPainter> m_painter;  // null when drawing straight into the target
};
