#include "shell/controls/page_font.h"

#include <QFontMetrics>
#include <QStringList>
#include <algorithm>

namespace shell {

namespace {

constexpr int kDefaultPixelHeight = 12;

// Faces that had only a regular and a bold cut, drawn here by a sans-serif of our own.
bool IsTwoWeightFace(const QString& faceName) {
    return faceName.compare(QLatin1String("Tahoma"), Qt::CaseInsensitive) == 0 ||
           faceName.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0;
}

QFont::Weight QtWeight(const QString& faceName, int weight) {
    if (weight <= 0) return QFont::Normal;
    // The system picked the nearest cut a face has: a two-cut face drew a light weight as
    // regular and a semi-bold as bold. Our stand-in has lighter cuts, so pick as it did.
    if (IsTwoWeightFace(faceName)) return weight < 550 ? QFont::Normal : QFont::Bold;
    return static_cast<QFont::Weight>(std::min(weight, 1000));
}

// The pixel size whose line height (ascent + descent) comes to the cell height.
int PixelSizeForCellHeight(const QFont& font, int cellHeight) {
    QFont probe(font);
    probe.setPixelSize(cellHeight);
    const int measured = QFontMetrics(probe).height();
    if (measured <= 0) return cellHeight;
    return std::max(1, (cellHeight * cellHeight + measured / 2) / measured);
}

}  // namespace

QFont MakeWin32Font(const QString& faceName, int height, int weight) {
    QFont font;
    QStringList families;
    if (IsTwoWeightFace(faceName))
        families << QStringLiteral("DejaVu Sans");
    else if (!faceName.isEmpty())
        families << faceName;
    families << QStringLiteral("DejaVu Sans") << QStringLiteral("WenQuanYi Micro Hei");
    families.removeDuplicates();
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setWeight(QtWeight(faceName, weight));
    if (height < 0)
        font.setPixelSize(-height);
    else if (height == 0)
        font.setPixelSize(kDefaultPixelHeight);
    else
        font.setPixelSize(PixelSizeForCellHeight(font, height));
    return font;
}

QFont MakePageFont() {
    return MakeWin32Font(QStringLiteral("Tahoma"), 15, 200);
}

}  // namespace shell
