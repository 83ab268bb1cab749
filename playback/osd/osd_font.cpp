#include "playback/osd/osd_font.h"

#include <QFile>
#include <QFontDatabase>
#include <QStringList>
#include <algorithm>
#include <cmath>

namespace {

// Tahoma's vertical metrics in its 2048 units per em: the cell is ascent 2049 + descent 423.
constexpr double kTahomaUnitsPerEm = 2048.0;
constexpr double kTahomaDescent = 423.0;
constexpr double kTahomaCell = 2049.0 + kTahomaDescent;

// Debian's fonts-wine ships a face with Tahoma's advance widths but keeps it out of the
// system's font list; it is added to the program's own.
const char* const kStandInFiles[] = {"/usr/share/wine/fonts/tahoma.ttf",
                                     "/usr/share/wine/fonts/tahomabd.ttf"};

bool AddStandInFaces() {
    bool any = false;
    for (const char* path : kStandInFiles) {
        const QString file = QString::fromLatin1(path);
        if (QFile::exists(file) && QFontDatabase::addApplicationFont(file) >= 0) any = true;
    }
    return any;
}

}  // namespace

OsdFont MakeOsdFont(int cellHeight) {
    // Added once, by the first call (the player page's, on the UI thread); later calls from
    // the video workers only read the flag.
    static const bool standIn = AddStandInFaces();
    (void)standIn;
    OsdFont osd;
    osd.cellHeight = std::max(1, cellHeight);
    const int em = std::max(
        1, static_cast<int>(std::lround(osd.cellHeight * kTahomaUnitsPerEm / kTahomaCell)));
    // The em is whole pixels, so the descent rounded up keeps the descenders inside the cell.
    osd.baseline =
        osd.cellHeight - static_cast<int>(std::ceil(em * kTahomaDescent / kTahomaUnitsPerEm));
    osd.face.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                          QStringLiteral("WenQuanYi Micro Hei")});
    osd.face.setStyleHint(QFont::SansSerif);
    osd.face.setPixelSize(em);
    osd.face.setWeight(QFont::Normal);
    osd.face.setStyleStrategy(QFont::PreferAntialias);
    return osd;
}
