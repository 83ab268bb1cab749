// A skinned button's font: a font that also carries the colour its caption is drawn in.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class CSkinFont : public QFont {
  public:
    // The face at height -12 (12-pixel characters), normal weight.
    explicit CSkinFont(const QString& faceName);
    // A copy of the whole description of the font.
    explicit CSkinFont(const QFont& font);

    // The colour is only stored; the owner repaints.
    void SetTextColor(const QColor& colour) { m_textColor = colour; }
    QColor GetTextColor() const { return m_textColor; }

  private:
    QColor m_textColor{0, 0, 0};
};
