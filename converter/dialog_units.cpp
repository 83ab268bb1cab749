/*
 * Derives dialog base units from a font's measurements and converts dialog rectangles to pixels
 * with them.
 */
#include "converter/dialog_units.h"

#include <QFontMetrics>

DialogUnits::DialogUnits(const QFont& font) {
    QFontMetrics metrics(font);
    const QString letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
    // Average letter width, rounded: 364 pixels give 14, then 15 / 2 = 7.
    baseX_ = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    baseY_ = metrics.height();
}

QRect DialogUnits::ToPixels(int x, int y, int width, int height) const {
    return QRect(X(x), Y(y), X(width), Y(height));
}

QFont VelmaroDialogFont() {
    QFont font("WenQuanYi Micro Hei");
    font.setPointSize(9);
    return font;
}
