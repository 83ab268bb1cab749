#include "playback/osd/draw_osd_text.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>

#include "playback/context/play_channel.h"

namespace {

constexpr int kOsdFontHeight = 14;
const QColor kBandColor(80, 80, 80);
constexpr int kBandFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;

}  // namespace

QFont MakeOsdFont(int pixelHeight) {
    QFont font;
    font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans"),
                      QStringLiteral("WenQuanYi Micro Hei")});
    font.setPixelSize(pixelHeight);
    font.setWeight(QFont::Normal);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

OsdOverlay::OsdOverlay(PlayChannel& pane)
    : pane_(pane),
      sharedEdgeFont_(MakeOsdFont(kOsdFontHeight)),
      ownEdgeFont_(MakeOsdFont(kOsdFontHeight)) {}

void DrawOsdBandText(HDC dc, const QFont& font, int x, int y, const QString& text) {
    dc->setFont(font);
    const QRect area(x, y, std::max(1, dc->device()->width() - x),
                     std::max(1, dc->device()->height() - y));
    const QRect band = dc->boundingRect(area, kBandFlags, text);
    dc->fillRect(band, kBandColor);
    dc->setPen(Qt::white);
    dc->drawText(band, kBandFlags, text);
}

void OsdOverlay::DrawSlot(HDC dc, int n, int x, int y, const QString& text) {
    if (n < 0 || n >= kOsdSlotCount) return;
    Band& band = bands_[n];
    if (!band.made || band.text != text) {
        const QFont& font = n >= kOsdOwnEdgeFirstSlot ? ownEdgeFont_ : sharedEdgeFont_;
        // Laid out on the picture's own painter, so that the band matches a direct draw.
        dc->setFont(font);
        const QRect rect = dc->boundingRect(QRect(0, 0, 1, 1), kBandFlags, text);
        band.made = true;
        band.text = text;
        band.offset = rect.topLeft();
        band.image = QImage();
        ++bandsMade_;
        if (!rect.isEmpty()) {
            band.image = QImage(rect.size(), QImage::Format_RGB32);
            band.image.fill(kBandColor);
            QPainter painter(&band.image);
            painter.setFont(font);
            painter.setPen(Qt::white);
            painter.drawText(QRect(QPoint(0, 0), rect.size()), kBandFlags, text);
        }
    }
    if (!band.image.isNull()) dc->drawImage(x + band.offset.x(), y + band.offset.y(), band.image);
}

void DrawOsdText(HDC dc, void* user) {
    if (!dc || !user) return;
    auto* overlay = static_cast<OsdOverlay*>(user);
    const OsdTextSlots shown = overlay->Pane().CopyTexts();
    int sharedX = 0;
    for (const OsdTextItem& slot : shown)
        if (slot.Shown()) sharedX = std::max(sharedX, slot.x);
    const QFont oldFont = dc->font();
    for (int n = 0; n < kOsdSlotCount; ++n) {
        const OsdTextItem& slot = shown[n];
        if (!slot.Shown()) continue;
        overlay->DrawSlot(dc, n, n >= kOsdOwnEdgeFirstSlot ? slot.x : sharedX, slot.y, slot.text);
    }
    dc->setFont(oldFont);
}
