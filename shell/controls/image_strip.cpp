/*
 * Loads a bitmap, works out its direction and frame count once in the constructor, and then copies
 * either a free rectangle (Draw) or a single cell (DrawCell). Unstretched copies go through
 * CopyClipped, which keeps the source inside the image. Free drops the pictures but not the
 * measurements, so GetCellRect still answers afterwards while drawing returns 0.
 */
#include "shell/controls/image_strip.h"

#include <QPainter>

#include "shell/assets/resource_registry.h"

namespace {

// Copies the part of source rectangle src that lies inside the image to target point dst,
// shifted as the source was clipped; returns false when nothing of it lies inside.
bool CopyClipped(QPainter* dc, QPoint dst, const QImage& image, QRect src) {
    QRect inside = src.intersected(image.rect());
    if (inside.isEmpty()) return false;
    // A source starting at x -5 is cut to 0, and the target moves 5 to the right to match.
    dc->drawImage(dst + (inside.topLeft() - src.topLeft()), image, inside);
    return true;
}

}  // namespace

CImageStrip::CImageStrip(int bitmapId, int cellWidth, int cellHeight, int secondCopy)
    : m_secondCopy(secondCopy) {
    if (cellWidth < 0 || cellHeight < 0) return;  // refused: an empty strip
    m_cellWidth = cellWidth;
    m_cellHeight = cellHeight;
    m_bitmap = shell::LoadResourceImage(bitmapId);
    if (m_bitmap.isNull()) return;
    if (secondCopy == 1) m_secondBitmap = shell::LoadResourceImage(bitmapId);
    m_width = m_bitmap.width();
    m_height = m_bitmap.height();
    // A square bitmap counts as horizontal.
    m_vertical = m_width < m_height;
    if (m_cellWidth == 0) m_cellWidth = m_width;
    if (m_cellHeight == 0) m_cellHeight = m_height;
    // Zero cell sizes were replaced above, so this cannot divide by zero. A leftover part is no
    // frame: 100 wide with cells of 30 gives 3.
    m_frameCount = m_vertical ? m_height / m_cellHeight : m_width / m_cellWidth;
}

void CImageStrip::LimitWidth(int width) {
    // The width can only shrink, and the frame count stays as it was.
    if (width >= 0 && width < m_width) m_width = width;
}

int CImageStrip::Draw(QPainter* dc, int x, int y, int w, int h, int sx, int sy, bool stretch,
                      bool centre) const {
    if (!dc) return 0;
    const QImage& source = (m_secondCopy && !m_secondBitmap.isNull()) ? m_secondBitmap : m_bitmap;
    if (source.isNull()) return 0;
    if (w == 0) w = m_width;
    if (h == 0) h = m_height;
    if (centre) {
        // Centring replaces the caller's position: a width of 100 and a strip of 40 give x 30,
        // while a narrower target gives 0.
        x = w < m_width ? 0 : (w - m_width) / 2;
        y = h < m_height ? 0 : (h - m_height) / 2;
    }
    if (w <= 0 || h <= 0) return 0;
    if (!stretch) return CopyClipped(dc, QPoint(x, y), source, QRect(sx, sy, w, h)) ? 1 : 0;
    // Stretching along an axis happens only from position 0 or below; at a positive x or y the
    // strip keeps its own size on that axis.
    if (x > 0) w = m_width;
    if (y > 0) h = m_height;
    if (w <= 0 || h <= 0 || m_width <= 0 || m_height <= 0) return 0;
    dc->save();
    dc->setRenderHint(QPainter::SmoothPixmapTransform, false);  // colour on colour
    dc->drawImage(QRect(x, y, w, h), source, QRect(sx, sy, m_width, m_height));
    dc->restore();
    return 1;
}

int CImageStrip::GetCellRect(QRect* out, int index, bool withoutOffset,
                             const QPoint* offset) const {
    if (!out || index < 0 || index >= m_frameCount) return 0;
    QPoint topLeft = m_vertical ? QPoint(0, index * m_cellHeight) : QPoint(index * m_cellWidth, 0);
    if (!withoutOffset) topLeft += offset ? *offset : m_defaultOffset;
    *out = QRect(topLeft, QSize(m_cellWidth, m_cellHeight));
    return 1;
}

int CImageStrip::DrawCell(QPainter* dc, int index, bool atOffset, const QPoint* offset) const {
    QRect cell;
    // Asked for without the offset, the rectangle is the cell's place in the bitmap and can serve
    // as the copy source.
    if (!dc || !GetCellRect(&cell, index, true, nullptr)) return 0;
    QPoint target = offset ? *offset : m_defaultOffset;
    if (atOffset) target += cell.topLeft();
    return CopyClipped(dc, target, m_bitmap, cell) ? 1 : 0;
}

void CImageStrip::Free() {
    m_bitmap = QImage();
    m_secondBitmap = QImage();
}
