// Dialog units to pixels with a dialog font's metrics: a horizontal unit is a quarter of the
// font's average character width, a vertical unit an eighth of its height.
#pragma once

#include <QFont>
#include <QRect>

class DialogUnits {
  public:
    explicit DialogUnits(const QFont& font);
    QRect ToPixels(int x, int y, int width, int height) const;
    int X(int units) const { return (units * baseX_ + 2) / 4; }
    int Y(int units) const { return (units * baseY_ + 4) / 8; }

  private:
    int baseX_;
    int baseY_;
};

// The dialogs' font: 9 pt, a CJK font from Debian standing in for SimSun.
QFont VelmaroDialogFont();
