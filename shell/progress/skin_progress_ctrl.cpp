/*
 * Paints a progress bar from a 64-bit position and bounds. The setters store values and, for range
 * and position, request a repaint; paintEvent then chooses between a plain empty bar and a
 * gradient cut at the position, with the percentage on top. The gradient goes through an
 * off-screen surface, so the half-drawn bar is not seen.
 */
#include "shell/progress/skin_progress_ctrl.h"

#include <QPainter>
#include <QPalette>
#include <algorithm>
#include <cstdlib>

#include "shell/progress/progress_mem_dc.h"

CSkinProgressCtrl::CSkinProgressCtrl(QWidget* parent)
    : QWidget(parent), m_gradientBack(palette().color(QPalette::Button)) {}

void CSkinProgressCtrl::SetRange(std::int64_t lower, std::int64_t upper) {
    m_lower = lower;
    m_upper = upper;
    m_pos = lower;
    update();
}

void CSkinProgressCtrl::SetPos(std::int64_t pos) {
    // The dialogs set the position on every tick, so an unchanged value is dropped to save a
    // repaint.
    if (pos == m_pos) return;
    m_pos = pos;
    update();
}

// Multiplying first keeps the fraction: 1 of 3 gives 100 / 3 = 33, where dividing first would give
// 0. The lower bound is not taken into account, so the figure suits ranges that start at 0.
int CSkinProgressCtrl::Percent() const {
    if (m_upper == 0) return 0;
    return static_cast<int>(m_pos * 100 / m_upper);
}

void CSkinProgressCtrl::DrawGradient(QPainter& painter, const QRect& client, int filled) const {
    const int dr = m_gradientEnd.red() - m_gradientStart.red();
    const int dg = m_gradientEnd.green() - m_gradientStart.green();
    const int db = m_gradientEnd.blue() - m_gradientStart.blue();
    // One step for each unit of the channel that changes most. From (125, 182, 251) to (5, 72,
    // 154) the differences are 120, 110 and 97, giving 120 steps, each 2.3 pixels wide on a
    // 276-pixel bar.
    const int steps = std::max({std::abs(dr), std::abs(dg), std::abs(db)});
    if (steps == 0) return;
    const int width = client.width();
    const double stepWidth = static_cast<double>(width) / steps;
    const int top = client.top();
    const int height = client.height() + 1;
    for (int i = 0; i < steps; ++i) {
        // Both edges are truncated from the same formula, so a step starts exactly where the one
        // before it ended, without gaps.
        const int left = static_cast<int>(i * stepWidth);
        const int right = static_cast<int>((i + 1) * stepWidth);
        const double at = i;
        const QColor colour(static_cast<int>(m_gradientStart.red() + at * dr / steps),
                            static_cast<int>(m_gradientStart.green() + at * dg / steps),
                            static_cast<int>(m_gradientStart.blue() + at * db / steps));
        painter.fillRect(QRect(client.left() + left, top, right - left, height), colour);
        // At half of 276 pixels filled is 138; the step ending at 140 is the first to pass it, and
        // the background covers 140 to 276. A full bar never gets here.
        if (right > filled) {
            // The step that reaches past the position is the last one drawn.
            painter.fillRect(QRect(client.left() + right, top, width - right, height),
                             m_gradientBack);
            break;
        }
    }
}

void CSkinProgressCtrl::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect client = rect();
    if (!ShowsGradient()) {
        painter.fillRect(client, m_emptyColor);
        return;
    }
    const int filled = static_cast<int>(static_cast<double>(m_pos) / static_cast<double>(m_upper) *
                                        client.width());
    {
        // The inner block matters: the surface copies its image to the widget when it is
        // destroyed, which must happen before the percentage is drawn or the gradient would cover
        // the text.
        CProgressMemDC memory(&painter, client);
        DrawGradient(*memory.Painter(), client, filled);
    }
    if (m_showPercent) {
        painter.setPen(m_textColor);
        painter.drawText(client, Qt::AlignCenter | Qt::TextSingleLine,
                         QString::number(Percent()) + QLatin1Char('%'));
    }
}

void UseProgressDialogColours(CSkinProgressCtrl& bar) {
    bar.SetGradientStartColor(QColor(125, 182, 251));
    bar.SetGradientEndColor(QColor(5, 72, 154));
    bar.SetGradientBackColor(QColor(119, 120, 124));
    bar.SetShowPercent(true);
}
