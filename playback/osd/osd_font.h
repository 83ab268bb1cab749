// The font of the texts drawn on the picture: a face with Tahoma's widths, sized by a Windows
// cell height, and the band each text stands on.
#pragma once

#include <QFont>

// A font for a Windows height given as a positive number, that is the cell (ascent + descent):
// the em is the cell over Tahoma's cell-to-em ratio, and the band a text stands on is the
// cell high with the baseline where Tahoma puts it.
struct OsdFont {
    QFont face;
    int cellHeight = 0;
    int baseline = 0;  // from the band's top
};

// The overlay font of a Windows cell height: the Tahoma stand-in for Latin and Cyrillic text,
// with a CJK font for the Chinese labels.
OsdFont MakeOsdFont(int cellHeight);
