// ctest: realtime
// 30,000 samples into the shown panel: the cost per sample of the last thousands stays within
// 1.5 times the first thousands', since each chart draws only its visible window. Every thousand
// samples end with one redraw (with KV_GSENSOR_REDRAW_EVERY=n set, every n samples): the panel's
// own timer redraws every 100 ms, which is longer than a thousand samples take, so whether one
// of its redraws falls into a given thousand is chance.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "shell/gsensor/gsensor_chart_dlg.h"

TEST(GsensorChartSpeed, TheLastThousandSamplesCostNoMoreThanTheFirst) {
    CGsensorChartDlg panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    constexpr int kSamples = 30000;
    constexpr int kBlock = 1000;
    const int asked = qEnvironmentVariableIntValue("KV_GSENSOR_REDRAW_EVERY");
    const int redrawEvery = asked > 0 ? asked : kBlock;
    std::vector<double> msPerSample;
    QElapsedTimer clock;
    for (int n = 1; n <= kSamples; ++n) {
        if ((n - 1) % kBlock == 0) clock.start();
        const double phase = n * 0.01;
        panel.AddSample(std::sin(phase), std::cos(phase), 1 + 0.1 * std::sin(3 * phase),
                        static_cast<std::uint32_t>(n));
        if (n % redrawEvery == 0) panel.Redraw();
        // The UI thread's other work between two samples: the timer's redraws, the paints.
        QCoreApplication::processEvents();
        if (n % kBlock == 0)
            msPerSample.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6 / kBlock);
    }
    ASSERT_EQ(msPerSample.size(), static_cast<size_t>(kSamples / kBlock));
    // The middle of five thousands at each end, so that one moment the machine gave to other
    // work does not decide it.
    const auto medianOfFive = [](std::vector<double> five) {
        std::nth_element(five.begin(), five.begin() + 2, five.end());
        return five[2];
    };
    const double first = medianOfFive({msPerSample.begin(), msPerSample.begin() + 5});
    const double last = medianOfFive({msPerSample.end() - 5, msPerSample.end()});
    std::printf(
        "G-sensor panel (redraw every %d): %.4f ms per sample over the first thousands, "
        "%.4f over the last\n",
        redrawEvery, first, last);
    EXPECT_LE(last, 1.5 * first + 0.02);
    EXPECT_LE(panel.Series(0)->count(), 602);
}
