// The G-sensor panel: the three axes of the recording's acceleration as three line charts
// over the sample index, scrolling along once more than 600 samples have come. A window of its
// own (no parent), owned by the main dialog and glued to its left edge.
//
// The panel keeps the samples since its last reset; each chart's series holds only the
// samples of the chart's visible range and is redrawn at most ten times a second, so a long
// play costs the same per sample as a short one.
#pragma once

#include <QList>
#include <QPointF>
#include <QRect>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

class QChart;
class QChartView;
class QLineSeries;
class QTimer;
class QValueAxis;

class CGsensorChartDlg : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 209;
    static constexpr int kWidth = 320;
    static constexpr int kHeight = 546;
    static constexpr double kArgumentSpan = 600;  // samples shown at once
    static constexpr double kValueLimit = 2;      // the value axis runs from -2 to 2
    static constexpr int kRedrawMs = 100;
    enum AxisIndex { kAxisX = 0, kAxisY = 1, kAxisZ = 2, kAxisCount = 3 };

    CGsensorChartDlg();
    ~CGsensorChartDlg() override;

    // Empty charts on 0..600; the samples kept so far are dropped.
    void SetupSeries();
    // One sample at its index in the play. After a reset the first sample received is drawn at
    // 1 and the later ones from there; an index not above the last one (a jump back) drops the
    // samples kept from that index on, and the charts follow from there.
    void AddSample(double x, double y, double z, std::uint32_t index);
    // The right edge at the main window's left edge, at its top; where the screen has no room
    // there, over the left of the player's video area (given on the screen, empty when not
    // shown), so that the player's buttons stay uncovered.
    void PlaceLeftOf(const QRect& mainFrame, const QRect& videoArea = {});
    // Scrolls one chart's visible range by `samples` (a user's wheel does this); back at the
    // newest sample it follows the newest again.
    void ScrollChart(int axis, double samples);
    // Draws what is pending at once (the timer does it otherwise).
    void Redraw();
    // Texts in the language now set.
    void RelabelTexts();

    // For tests and the record.
    QChartView* ChartView(int axis) const { return charts_[axis].view; }
    QLineSeries* Series(int axis) const { return charts_[axis].series; }
    QValueAxis* ArgumentAxis(int axis) const { return charts_[axis].argumentAxis; }
    QValueAxis* ValueAxis(int axis) const { return charts_[axis].valueAxis; }
    // The visible range of a chart's argument axis, as the next redraw shows it.
    double VisibleMin(int axis) const { return charts_[axis].visibleMin; }
    double VisibleMax(int axis) const { return charts_[axis].visibleMax; }
    std::size_t SampleCount() const { return samples_.size(); }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    struct Sample {
        double index;
        double value[kAxisCount];
    };
    struct Chart {
        QChartView* view = nullptr;
        QChart* chart = nullptr;
        QLineSeries* series = nullptr;
        QValueAxis* argumentAxis = nullptr;
        QValueAxis* valueAxis = nullptr;
        double visibleMin = 0;
        double visibleMax = kArgumentSpan;
        QList<QPointF> points;  // reused for each redraw
    };
    void OnInitDialog();
    void BuildChart(int axis);
    void ScheduleRedraw();
    void RedrawChart(int axis);

    std::array<Chart, kAxisCount> charts_;
    std::vector<Sample> samples_;
    double argumentMax_ = kArgumentSpan;
    bool rebased_ = false;
    std::uint32_t firstIndex_ = 0;
    QTimer* redrawTimer_ = nullptr;
};
