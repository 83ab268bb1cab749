// Fonts named as the dialogs name them (a face, a height and a weight in the Windows sense),
// made from the fonts this system has.
#pragma once

#include <QFont>
#include <QString>

namespace shell {

// A font of the face, with the height in pixels (negative: the characters' height, positive:
// the whole cell's height including the leading, 0: a default of 12) and the weight on the
// 0..1000 scale (0 for the default). Tahoma and MS Sans Serif are drawn with DejaVu Sans, and
// every face falls back to WenQuanYi Micro Hei for Chinese text.
QFont MakeWin32Font(const QString& faceName, int height, int weight);

// The pages' and small dialogs' font: Tahoma, height 15, weight 200.
QFont MakePageFont();

}  // namespace shell
