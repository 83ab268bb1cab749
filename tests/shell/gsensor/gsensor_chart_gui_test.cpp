// The G-sensor panel's three charts: 600 samples on view, scrolling along after them, a user's
// scroll kept, a reset back to empty charts, and series that hold only what is in view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QChartView>
#include <QLineSeries>
#include <QTest>
#include <QValueAxis>
#include <QWheelEvent>

#include "shell/gsensor/gsensor_chart_dlg.h"

namespace {

constexpr int kAxes = CGsensorChartDlg::kAxisCount;

void Feed(CGsensorChartDlg& panel, std::uint32_t from, std::uint32_t to, double value = 0.5) {
    for (std::uint32_t n = from; n <= to; ++n) panel.AddSample(value, -value, value + 0.5, n);
}

// The drawn range and the series' first and last indexes of one chart.
struct Drawn {
    double min, max;
    int count;
    double first, last;
};

Drawn DrawnOf(CGsensorChartDlg& panel, int axis) {
    QLineSeries* series = panel.Series(axis);
    const int count = series->count();
    return {panel.ArgumentAxis(axis)->min(), panel.ArgumentAxis(axis)->max(), count,
            count ? series->at(0).x() : -1, count ? series->at(count - 1).x() : -1};
}

TEST(GsensorChart, SixHundredSamplesFillTheAxisAndTheNextScrollsIt) {
    CGsensorChartDlg panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    for (int axis = 0; axis < kAxes; ++axis) {
        EXPECT_EQ(panel.ValueAxis(axis)->min(), -2);
        EXPECT_EQ(panel.ValueAxis(axis)->max(), 2);
        EXPECT_EQ(panel.Series(axis)->name(), "Series");
    }
    EXPECT_EQ(panel.ChartView(0)->chart()->title(), "GsensorX");
    EXPECT_EQ(panel.ChartView(2)->chart()->title(), "GsensorZ");
    EXPECT_EQ(panel.findChild<QChartView*>("1160"), panel.ChartView(1));

    Feed(panel, 1, 600);
    panel.Redraw();
    for (int axis = 0; axis < kAxes; ++axis) {
        const Drawn d = DrawnOf(panel, axis);
        EXPECT_EQ(d.min, 0);
        EXPECT_EQ(d.max, 600);
        EXPECT_EQ(d.count, 600);
        EXPECT_EQ(d.first, 1);
        EXPECT_EQ(d.last, 600);
    }
    EXPECT_EQ(panel.Series(1)->at(0).y(), -0.5);

    Feed(panel, 601, 601);
    // The timer redraws within a tenth of a second.
    ASSERT_TRUE(QTest::qWaitFor([&] { return DrawnOf(panel, 0).max == 601; }, 5000));
    for (int axis = 0; axis < kAxes; ++axis) {
        const Drawn d = DrawnOf(panel, axis);
        EXPECT_EQ(d.min, 1);
        EXPECT_EQ(d.max, 601);
        EXPECT_EQ(d.last, 601);
    }

    // Thousands later a series still holds only the visible window (one point beyond each
    // edge carries the line to it).
    Feed(panel, 602, 5000);
    panel.Redraw();
    for (int axis = 0; axis < kAxes; ++axis) {
        const Drawn d = DrawnOf(panel, axis);
        EXPECT_EQ(d.min, 4400);
        EXPECT_EQ(d.max, 5000);
        EXPECT_LE(d.count, 602);
        EXPECT_GE(d.first, 4399);
    }
    EXPECT_EQ(panel.SampleCount(), 5000u);
}

TEST(GsensorChart, AUsersScrollStaysWhileTheOthersFollow) {
    CGsensorChartDlg panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    Feed(panel, 1, 700);
    // Five wheel notches back on the X chart, as a user turns it.
    QChartView* view = panel.ChartView(CGsensorChartDlg::kAxisX);
    const QPointF at(view->width() / 2.0, view->height() / 2.0);
    QWheelEvent wheel(at, view->mapToGlobal(at), QPoint(), QPoint(0, 5 * 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view, &wheel);
    EXPECT_EQ(panel.VisibleMin(0), 50);
    EXPECT_EQ(panel.VisibleMax(0), 650);
    Feed(panel, 701, 750);
    panel.Redraw();
    EXPECT_EQ(DrawnOf(panel, 0).min, 50);
    EXPECT_EQ(DrawnOf(panel, 0).max, 650);
    EXPECT_EQ(DrawnOf(panel, 1).max, 750);
    EXPECT_EQ(DrawnOf(panel, 2).min, 150);
    // Scrolled back to the newest, it follows again.
    panel.ScrollChart(0, 1000);
    Feed(panel, 751, 751);
    EXPECT_EQ(panel.VisibleMax(0), 751);
}

TEST(GsensorChart, AResetEmptiesTheChartsAndTheNextPlayStartsAfresh) {
    CGsensorChartDlg panel;
    Feed(panel, 1, 900);
    panel.SetupSeries();
    for (int axis = 0; axis < kAxes; ++axis) {
        const Drawn d = DrawnOf(panel, axis);
        EXPECT_EQ(d.count, 0);
        EXPECT_EQ(d.min, 0);
        EXPECT_EQ(d.max, 600);
    }
    // A backward seek: the chart is reset while the worker keeps its base, so the indexes
    // come lower than before; the first one received counts as 1.
    Feed(panel, 300, 310, 2.5);
    panel.Redraw();
    const Drawn d = DrawnOf(panel, 0);
    EXPECT_EQ(d.count, 11);
    EXPECT_EQ(d.first, 1);
    EXPECT_EQ(d.last, 11);
    // 2.5 lies outside the fixed value axis, which stays at -2..2.
    EXPECT_EQ(panel.Series(0)->at(0).y(), 2.5);
    EXPECT_EQ(panel.ValueAxis(0)->max(), 2);
}

// A jump back in the recording (the Left key by file, whose samples go on with the play's
// counter): the charts show the samples from the new position and follow them, and what was
// kept past it is not drawn as if it came after it.
TEST(GsensorChart, AJumpBackFollowsTheSamplesFromTheNewPosition) {
    CGsensorChartDlg panel;
    Feed(panel, 1, 9880, 0.1);
    panel.Redraw();
    ASSERT_EQ(DrawnOf(panel, 0).max, 9880);
    // Back to 6900; a hard brake at 7420-7500 as play goes on.
    Feed(panel, 6900, 7419, 0.2);
    Feed(panel, 7420, 7500, -1.5);
    panel.Redraw();
    for (int axis = 0; axis < kAxes; ++axis) {
        const Drawn d = DrawnOf(panel, axis);
        EXPECT_EQ(d.min, 6900);
        EXPECT_EQ(d.max, 7500);
        EXPECT_EQ(d.last, 7500);
        EXPECT_GE(d.first, 6899);
    }
    EXPECT_EQ(panel.SampleCount(), 7500u);
    QLineSeries* x = panel.Series(0);
    EXPECT_EQ(x->at(x->count() - 1).y(), -1.5);
    for (int i = 1; i < x->count(); ++i) ASSERT_GT(x->at(i).x(), x->at(i - 1).x()) << i;

    // A user's scroll back is kept over a jump back that ends after it; a jump back before it
    // brings the range to the new position; one below 600 shows 0..600.
    panel.ScrollChart(1, -1000);
    Feed(panel, 7000, 7000);
    EXPECT_EQ(panel.VisibleMax(1), 6500);
    EXPECT_EQ(panel.VisibleMax(0), 7000);
    Feed(panel, 6000, 6000);
    EXPECT_EQ(panel.VisibleMax(1), 6000);
    Feed(panel, 300, 300);
    for (int axis = 0; axis < kAxes; ++axis) {
        EXPECT_EQ(panel.VisibleMin(axis), 0);
        EXPECT_EQ(panel.VisibleMax(axis), 600);
    }
    EXPECT_EQ(panel.SampleCount(), 300u);
}

TEST(GsensorChart, ThePanelSitsLeftOfTheMainWindowOrOnTheScreen) {
    CGsensorChartDlg panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    panel.PlaceLeftOf(QRect(800, 40, 760, 738));
    EXPECT_EQ(panel.frameGeometry().right(), 799);
    EXPECT_EQ(panel.frameGeometry().top(), 40);
    panel.PlaceLeftOf(QRect(0, 0, 760, 738));  // the main window at x = 0: no room
    EXPECT_GE(panel.frameGeometry().left(), panel.screen()->availableGeometry().left());
    EXPECT_EQ(panel.size(), QSize(CGsensorChartDlg::kWidth, CGsensorChartDlg::kHeight));
}

}  // namespace
