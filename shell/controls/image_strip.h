// A resource bitmap cut into equal cells (frames) laid side by side, or stacked top to bottom
// when the bitmap is taller than wide. The skinned slider draws its channel, its fill and the
// frames of its thumb from strips.
#pragma once

#include <QImage>
#include <QPoint>
#include <QRect>

class QPainter;

class CImageStrip {
  public:
    // A cell width or height of 0 takes the bitmap's own. A bitmap that does not load, or a
    // negative cell size, leaves the strip empty: no frames, nothing drawn. secondCopy = 1 makes
    // Draw copy from a second copy of the bitmap.
    CImageStrip(int bitmapId, int cellWidth, int cellHeight, int secondCopy);

    // Copies the strip image to (x, y) of the target; see the rules in the source. Returns 1
    // when something was copied, 0 without a target or with an empty strip.
    int Draw(QPainter* dc, int x, int y, int width, int height, int sourceX, int sourceY,
             bool stretch, bool centre) const;
    // The rectangle of cell index, moved by the offset (or the default offset when none is
    // given) unless withoutOffset is set. 0 when the index is not a cell of the strip.
    int GetCellRect(QRect* out, int index, bool withoutOffset, const QPoint* offset) const;
    // Copies cell index to the offset (or the default offset), plus the cell's own place in the
    // strip when atOffset is set. 0 when the index is not a cell or there is no target.
    int DrawCell(QPainter* dc, int index, bool atOffset, const QPoint* offset) const;
    void Free();

    bool IsEmpty() const { return m_bitmap.isNull(); }
    int FrameCount() const { return m_frameCount; }
    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }
    bool IsVertical() const { return m_vertical; }
    // The drawing size: the bitmap's, or less where the owner limits it.
    int Width() const { return m_width; }
    int Height() const { return m_height; }
    void LimitWidth(int width);

  private:
    int m_width = 0;
    int m_height = 0;
    int m_frameCount = 0;
    int m_cellWidth = 0;
    int m_cellHeight = 0;
    int m_secondCopy = 0;
    bool m_vertical = false;
    QPoint m_defaultOffset{0, 0};
    QImage m_bitmap;
    QImage m_secondBitmap;
};
