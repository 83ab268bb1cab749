#include "playback/osd/draw_osd_text.h"

#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstring>

#include "playback/context/play_channel.h"

namespace {

constexpr int kOsdFontHeight = 14;
const QColor kBandColor(80, 80, 80);

void DrawBand(QPainter& painter, const OsdFont& font, QPoint at, const QRect& band,
              const QString& text) {
    painter.fillRect(band.translated(at), kBandColor);
    painter.setFont(font.face);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(at.x(), at.y() + font.baseline), text);
}

// A band onto the picture at (x, y), clipped to it. Bands and pictures are opaque 32-bit
// images, for which a painter's drawImage at a whole-pixel place is this same copy of rows.
void PutBand(platform::SurfaceDc& dc, const QImage& band, int x, int y) {
    QImage& picture = dc.Image();
    if (picture.format() != band.format() || band.format() != QImage::Format_RGB32) {
        dc.Painter().drawImage(x, y, band);
        return;
    }
    const QRect area = QRect(x, y, band.width(), band.height()).intersected(picture.rect());
    if (area.isEmpty()) return;
    const std::size_t rowBytes = std::size_t(area.width()) * sizeof(QRgb);
    for (int row = area.top(); row <= area.bottom(); ++row) {
        const auto* from =
            reinterpret_cast<const QRgb*>(band.constScanLine(row - y)) + (area.left() - x);
        auto* to = reinterpret_cast<QRgb*>(picture.scanLine(row)) + area.left();
        std::memcpy(to, from, rowBytes);
    }
}

}  // namespace

QRect OsdBandRect(const OsdFont& font, const QString& text) {
    const qreal advance = QFontMetricsF(font.face).horizontalAdvance(text);
    return QRect(0, 0, static_cast<int>(std::ceil(advance)), font.cellHeight);
}

OsdOverlay::OsdOverlay(PlayChannel& pane)
    : pane_(pane),
      sharedEdgeFont_(MakeOsdFont(kOsdFontHeight)),
      ownEdgeFont_(MakeOsdFont(kOsdFontHeight)) {}

void DrawOsdBandText(QPainter& painter, const OsdFont& font, int x, int y, const QString& text) {
    if (text.isEmpty()) return;
    DrawBand(painter, font, QPoint(x, y), OsdBandRect(font, text), text);
}

const OsdOverlay::Band& OsdOverlay::BandFor(int n, const QString& text) {
    Band& band = bands_[n];
    if (band.made && band.text == text) return band;
    const OsdFont& font = n >= kOsdOwnEdgeFirstSlot ? ownEdgeFont_ : sharedEdgeFont_;
    const QRect rect = OsdBandRect(font, text);
    band.made = true;
    band.text = text;
    band.image = QImage();
    ++bandsMade_;
    if (!rect.isEmpty()) {
        band.image = QImage(rect.size(), QImage::Format_RGB32);
        QPainter painter(&band.image);
        DrawBand(painter, font, QPoint(0, 0), rect, text);
    }
    return band;
}

void OsdOverlay::DrawSlot(HDC dc, int n, int x, int y, const QString& text) {
    if (n < 0 || n >= kOsdSlotCount) return;
    const Band& band = BandFor(n, text);
    if (!band.image.isNull()) PutBand(*dc, band.image, x, y);
}

// The largest x of the shown slots; where the widest text of slots 0 to 26 would run past the
// picture's right edge from there (a long label of one language beside the G-sensor values at
// width - 150), the edge moves left just so far that it ends inside, never left of 0.
int OsdOverlay::SharedEdge(const OsdTextSlots& shown, int pictureWidth) {
    int edge = 0;
    int widest = 0;
    for (int n = 0; n < kOsdSlotCount; ++n) {
        const OsdTextItem& slot = shown[n];
        if (!slot.Shown()) continue;
        edge = std::max(edge, static_cast<int>(slot.x));
        if (n < kOsdOwnEdgeFirstSlot)
            widest = std::max(widest, BandFor(n, slot.text).image.width());
    }
    if (pictureWidth > 0 && edge + widest > pictureWidth - 1)
        edge = std::max(0, std::min(edge, pictureWidth - 1 - widest));
    return edge;
}

void DrawOsdText(HDC dc, void* user) {
    if (!dc || !user) return;
    auto* overlay = static_cast<OsdOverlay*>(user);
    const OsdTextSlots shown = overlay->Pane().CopyTexts();
    const int sharedX = overlay->SharedEdge(shown, dc->Image().width());
    for (int n = 0; n < kOsdSlotCount; ++n) {
        const OsdTextItem& slot = shown[n];
        if (!slot.Shown()) continue;
        overlay->DrawSlot(dc, n, n >= kOsdOwnEdgeFirstSlot ? slot.x : sharedX, slot.y, slot.text);
    }
}
