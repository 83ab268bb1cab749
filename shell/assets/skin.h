// The skin: a Qt style sheet in Styles/zune.dat beside the program that gives the pages and
// standard controls the dark look. The owner-drawn controls are left out of it and paint
// themselves.
#pragma once

#include <QString>

namespace shell {

// Larger files are not taken for a skin.
constexpr qint64 kMaxSkinBytes = 1 << 20;

// The style sheet in a skin file; false when the file cannot be opened or read, is empty or
// too large, or is not UTF-8 text.
bool ReadSkin(const QString& path, QString* styleSheet);

// Reads the skin at SkinStyleSheetPath() and gives it to the application. False, with the
// application's style sheet left as it was, when the skin cannot be read: start-up then shows
// SkinStyleSheetPath() in an error box and ends.
bool LoadSkin();

}  // namespace shell
