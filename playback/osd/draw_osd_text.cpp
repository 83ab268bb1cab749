#include "playback/osd/draw_osd_text.h"

#include <QPaintDevice>
#include <QPainter>
#include <algorithm>

#include "playback/context/play_channel.h"

namespace {

constexpr int kOsdFontHeight = 14;
const QColor kBandColor(80, 80, 80);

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
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;
    const QRect band = dc->boundingRect(area, flags, text);
    dc->fillRect(band, kBandColor);
    dc->setPen(Qt::white);
    dc->drawText(band, flags, text);
}

void DrawOsdText(HDC dc, void* user) {
    if (!dc || !user) return;
    const auto* overlay = static_cast<const OsdOverlay*>(user);
    const OsdTextSlots shown = overlay->Pane().CopyTexts();
    int sharedX = 0;
    for (const OsdTextItem& slot : shown)
        if (slot.Shown()) sharedX = std::max(sharedX, slot.x);
    const QFont oldFont = dc->font();
    for (int n = 0; n < kOsdSlotCount; ++n) {
        const OsdTextItem& slot = shown[n];
        if (!slot.Shown()) continue;
        if (n >= kOsdOwnEdgeFirstSlot)
            DrawOsdBandText(dc, overlay->OwnEdgeFont(), slot.x, slot.y, slot.text);
        else
            DrawOsdBandText(dc, overlay->SharedEdgeFont(), sharedX, slot.y, slot.text);
    }
    dc->setFont(oldFont);
}
