/*
 * Paints the progress bar off screen and checks single pixels and the computed percentage against
 * fixed values. Most tests go through Shot(), which sets range and position and returns the
 * picture; the bar is a member of the fixture, so a setting such as SetShowPercent lasts until the
 * end of the test.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <set>
#include <vector>

#include "shell/progress/skin_progress_ctrl.h"

namespace {

const QRgb kEmpty = qRgb(119, 120, 124);

class SkinProgressCtrlTest : public ::testing::Test {
  protected:
    SkinProgressCtrlTest() {
        bar_.resize(240, 20);
        UseProgressDialogColours(bar_);
    }
    // The range must be set first, because a new range moves the position back to its lower bound.
    QImage Shot(std::int64_t lower, std::int64_t upper, std::int64_t pos) {
        bar_.SetRange(lower, upper);
        bar_.SetPos(pos);
        // In RGB32 the pixels read as opaque, as qRgb() values are, so the two can be compared
        // directly.
        return bar_.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    static bool AllOf(const QImage& image, QRgb colour) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixel(x, y) != colour) return false;
        return true;
    }
    CSkinProgressCtrl bar_;
};

TEST_F(SkinProgressCtrlTest, OutsideItsRangeTheBarIsEmpty) {
    struct Case {
        const char* what;
        std::int64_t lower, upper, pos;
    };
    const std::vector<Case> cases = {
        {"at 0", 0, 100, 0},
        {"below the lower bound", 10, 100, 5},
        {"at the lower bound", 10, 100, 10},
        {"above the upper bound", 0, 100, 101},
        {"empty range", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(AllOf(Shot(c.lower, c.upper, c.pos), kEmpty));
        EXPECT_FALSE(bar_.ShowsGradient());
    }
}

TEST_F(SkinProgressCtrlTest, FullBarHas120StepsAndShows100Percent) {
    const QImage shot = Shot(0, 100, 100);
    // 240 pixels, 120 steps of 2; the colours of steps 0, 60 and 119 of light to dark blue.
    EXPECT_EQ(shot.pixel(0, 1), qRgb(125, 182, 251));
    // Pixel 121 lies in step 121 / 2 = 60, and pixel 239 in step 119, the last.
    EXPECT_EQ(shot.pixel(121, 1), qRgb(65, 127, 202));
    EXPECT_EQ(shot.pixel(239, 1), qRgb(6, 72, 154));
    std::set<QRgb> steps;
    // Every second pixel takes one sample from each step, so 120 distinct colours mean that no two
    // steps share one.
    for (int x = 0; x < 240; x += 2) steps.insert(shot.pixel(x, 1));
    EXPECT_EQ(steps.size(), 120u);
    EXPECT_EQ(bar_.Percent(), 100);
    // Without the text the middle of the bar shows its bare gradient, which the comparison below
    // needs as its base.
    bar_.SetShowPercent(false);
    const QImage plain = Shot(0, 100, 100);
    EXPECT_EQ(plain.pixel(121, 10), qRgb(65, 127, 202));
    // "100%" in white, centred: the pixels it changes lie in the middle and whiten them.
    int changed = 0;
    bool centred = true;
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 240; ++x) {
            if (shot.pixel(x, y) == plain.pixel(x, y)) continue;
            ++changed;
            centred = centred && x > 90 && x < 150;
            EXPECT_GE(qRed(shot.pixel(x, y)), qRed(plain.pixel(x, y)));
        }
    }
    EXPECT_GT(changed, 30);
    EXPECT_TRUE(centred);
}

// The step that reaches past the position is drawn whole; the rest is the background.
TEST_F(SkinProgressCtrlTest, GradientIsCutAfterTheStepAtThePosition) {
    // At half the range the percentage would be drawn over the very pixels checked here.
    bar_.SetShowPercent(false);
    const QImage shot = Shot(0, 100, 50);               // position at pixel 120
    EXPECT_EQ(shot.pixel(119, 5), qRgb(66, 127, 203));  // step 59
    EXPECT_EQ(shot.pixel(121, 5), qRgb(65, 127, 202));  // step 60 reaches past 120
    EXPECT_EQ(shot.pixel(122, 5), kEmpty);
    EXPECT_EQ(shot.pixel(239, 19), kEmpty);
}

TEST_F(SkinProgressCtrlTest, PercentIsComputedIn64Bits) {
    const std::int64_t mib = 1024 * 1024;
    bar_.SetRange(0, 512 * mib);
    bar_.SetPos(256 * mib);
    EXPECT_EQ(bar_.Percent(), 50);
    bar_.SetRange(0, 8192 * mib);
    EXPECT_EQ(bar_.GetPos(), 0);  // a new range starts at its lower bound
    bar_.SetPos(8191 * mib);
    // 8191 of 8192 is 99.98 percent: the result is cut, not rounded, so 100 is not shown before
    // the end.
    EXPECT_EQ(bar_.Percent(), 99);
    EXPECT_TRUE(bar_.ShowsGradient());
}

}  // namespace
