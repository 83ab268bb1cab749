// A progress bar painted by the program: a stepped colour gradient from the start to the end
// colour, cut at the position, with the percentage centred over it. Bounds and position are
// 64-bit, so byte counts of large recordings fit.
#pragma once

#include <QColor>
#include <QWidget>
#include <cstdint>

class CSkinProgressCtrl : public QWidget {
    Q_OBJECT

  public:
    explicit CSkinProgressCtrl(QWidget* parent = nullptr);

    // Moves the position to the lower bound.
    void SetRange(std::int64_t lower, std::int64_t upper);
    void SetPos(std::int64_t pos);
    std::int64_t GetPos() const { return m_pos; }
    std::int64_t GetLower() const { return m_lower; }
    std::int64_t GetUpper() const { return m_upper; }
    // True when the position lies above the lower bound and at most at the upper one: the
    // gradient shows; otherwise the whole bar has the empty colour.
    bool ShowsGradient() const { return m_pos > m_lower && m_pos <= m_upper; }
    // trunc(position x 100 / upper bound), as the bar shows it while it shows the gradient.
    int Percent() const;

    void SetGradientStartColor(const QColor& colour) { m_gradientStart = colour; }
    void SetGradientEndColor(const QColor& colour) { m_gradientEnd = colour; }
    void SetGradientBackColor(const QColor& colour) { m_gradientBack = colour; }
    void SetTextColor(const QColor& colour) { m_textColor = colour; }
    void SetEmptyColor(const QColor& colour) { m_emptyColor = colour; }
    void SetShowPercent(bool on) { m_showPercent = on; }

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    void DrawGradient(QPainter& painter, const QRect& client, int filled) const;

    std::int64_t m_lower = 0;
    std::int64_t m_upper = 100;
    std::int64_t m_pos = 0;
    QColor m_gradientStart{255, 0, 0};
    QColor m_gradientEnd{0, 0, 255};
    QColor m_gradientBack;  // the button-face colour until set
    QColor m_textColor{255, 255, 255};
    QColor m_emptyColor{119, 120, 124};
    bool m_showPercent = false;
};

// The progress dialogs' look: light to dark blue in 120 steps over grey, with the percentage.
void UseProgressDialogColours(CSkinProgressCtrl& bar);
