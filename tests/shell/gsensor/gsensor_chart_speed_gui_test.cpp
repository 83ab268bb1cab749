// ctest: realtime
// 30,000 samples into the shown panel: the cost per sample over the last thousand stays within
// 1.5 times the first thousand's, since each chart draws only its visible window. Measured as a
// play feeds it (the panel's own redraw timer) and, with KV_GSENSOR_REDRAW_EVERY=n set, with a
// redraw forced every n samples.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineSeries>
#include <QTest>
#include <cmath>
#include <cstdio>

#include "shell/gsensor/gsensor_chart_dlg.h"

TEST(GsensorChartSpeed, TheLastThousandSamplesCostNoMoreThanTheFirst) {
    CGsensorChartDlg panel;
    panel.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
    const int redrawEvery = qEnvironmentVariableIntValue("KV_GSENSOR_REDRAW_EVERY");
    constexpr int kSamples = 30000;
    constexpr int kBlock = 1000;
    std::vector<double> msPerSample;
    QElapsedTimer clock;
    for (int n = 1; n <= kSamples; ++n) {
        if ((n - 1) % kBlock == 0) clock.start();
        const double phase = n * 0.01;
        panel.AddSample(std::sin(phase), std::cos(phase), 1 + 0.1 * std::sin(3 * phase),
                        static_cast<std::uint32_t>(n));
        if (redrawEvery > 0 && n % redrawEvery == 0) panel.Redraw();
        // The UI thread's other work between two samples: the timer's redraws, the paints.
        QCoreApplication::processEvents();
        if (n % kBlock == 0)
            msPerSample.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6 / kBlock);
    }
    ASSERT_EQ(msPerSample.size(), static_cast<size_t>(kSamples / kBlock));
    std::printf(
        "G-sensor panel (redraw %s): %.4f ms per sample over the first thousand, "
        "%.4f over the last\n",
        redrawEvery > 0 ? qPrintable(QStringLiteral("every %1").arg(redrawEvery)) : "by its timer",
        msPerSample.front(), msPerSample.back());
    EXPECT_LE(msPerSample.back(), 1.5 * msPerSample.front() + 0.02);
    EXPECT_LE(panel.Series(0)->count(), 602);
}
