#include "shell/controls/image_strip.h"

#include <gtest/gtest.h>

#include <QPainter>

#include "tests/shell/controls/control_images.h"

namespace {

using control_images::CodeOf;

constexpr int kStripId = 9001;
constexpr int kMissingId = 9099;  // neither a resource nor overridden
constexpr QRgb kWhite = 0xFFFFFFFF;

QImage WhiteTarget(int w, int h) {
    return control_images::Solid(w, h, kWhite);
}

struct ShapeCase {
    const char* name;
    QSize bitmap;  // empty: the bitmap does not load
    int cellWidth;
    int cellHeight;
    int frames;
    bool vertical;
    QRect cell1;  // rectangle of cell 1 when there is one
};
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class StripShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(StripShape, CellsFollowTheBitmapAndTheCellSize) {
    const ShapeCase& c = GetParam();
    control_images::Override bitmap(
        kStripId,
        c.bitmap.isEmpty() ? QImage() : control_images::Coded(c.bitmap.width(), c.bitmap.height()));
    CImageStrip strip(c.bitmap.isEmpty() ? kMissingId : kStripId, c.cellWidth, c.cellHeight, 0);
    EXPECT_EQ(strip.FrameCount(), c.frames);
    EXPECT_EQ(strip.IsVertical(), c.vertical);
    QRect cell;
    EXPECT_EQ(strip.GetCellRect(&cell, 1, true, nullptr), c.frames > 1 ? 1 : 0);
    if (c.frames > 1) {
        EXPECT_EQ(cell, c.cell1);
    }
    // An index outside the cells, on either side, gives no rectangle.
    EXPECT_EQ(strip.GetCellRect(&cell, c.frames, true, nullptr), 0);
    EXPECT_EQ(strip.GetCellRect(&cell, -1, true, nullptr), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StripShape,
    testing::Values(ShapeCase{"ThumbOfThreeCells", {18, 12}, 6, 12, 3, false, {6, 0, 6, 12}},
                    ShapeCase{"StackedWhenTallerThanWide", {12, 18}, 12, 6, 3, true, {0, 6, 12, 6}},
                    ShapeCase{"CellSizeZeroTakesTheBitmap", {2000, 16}, 0, 0, 1, false, {}},
                    ShapeCase{"CellWiderThanTheBitmap", {18, 12}, 30, 12, 0, false, {}},
                    ShapeCase{"NegativeCellWidthRefused", {18, 12}, -6, 12, 0, false, {}},
                    ShapeCase{"NegativeCellHeightRefused", {18, 12}, 6, -1, 0, false, {}},
                    ShapeCase{"BitmapThatDidNotLoad", {}, 6, 12, 0, false, {}},
                    ShapeCase{"BitmapThatDidNotLoadWithCellSizeZero", {}, 0, 0, 0, false, {}}),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST(ImageStrip, DrawWithoutStretchCopiesTheLeftmostColumns) {
    control_images::Override bitmap(kStripId, control_images::Coded(2000, 16));
    CImageStrip strip(kStripId, 0, 0, 0);
    QImage target = WhiteTarget(400, 16);
    {
        QPainter painter(&target);
        EXPECT_EQ(strip.Draw(&painter, 0, 0, 300, 0, 0, 0, false, false), 1);
    }
    for (int x : {0, 150, 299}) EXPECT_EQ(target.pixel(x, 7), CodeOf(x, 7)) << x;
    EXPECT_EQ(target.pixel(300, 7), kWhite);
    EXPECT_EQ(target.pixel(299, 15), CodeOf(299, 15));
}

TEST(ImageStrip, DrawFromASourcePointAndALimitedWidth) {
    control_images::Override bitmap(kStripId, control_images::Coded(2000, 16));
    CImageStrip strip(kStripId, 0, 0, 1);  // through the second copy
    strip.LimitWidth(120);
    EXPECT_EQ(strip.Width(), 120);
    QImage target = WhiteTarget(200, 16);
    {
        QPainter painter(&target);
        // Width 0 is the (limited) strip width, copied from x = 40 of the bitmap to x = 10.
        EXPECT_EQ(strip.Draw(&painter, 10, 0, 0, 0, 40, 0, false, false), 1);
    }
    EXPECT_EQ(target.pixel(9, 3), kWhite);
    EXPECT_EQ(target.pixel(10, 3), CodeOf(40, 3));
    EXPECT_EQ(target.pixel(129, 3), CodeOf(159, 3));
    EXPECT_EQ(target.pixel(130, 3), kWhite);
}

TEST(ImageStrip, DrawCellCopiesOnlyCellsThatExist) {
    const QRgb colours[] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)};
    control_images::Override bitmap(
        kStripId, control_images::Cells(6, 12, {colours[0], colours[1], colours[2]}));
    CImageStrip strip(kStripId, 6, 12, 0);
    for (int index = -1; index <= 3; ++index) {
        QImage target = WhiteTarget(20, 14);
        const QPoint at(2, 1);
        int result;
        {
            QPainter painter(&target);
            result = strip.DrawCell(&painter, index, false, &at);
        }
        const bool exists = index >= 0 && index < 3;
        EXPECT_EQ(result, exists ? 1 : 0) << index;
        EXPECT_EQ(target.pixel(4, 6), exists ? colours[index] : kWhite) << index;
        EXPECT_EQ(target.pixel(8, 6), kWhite) << index;  // one cell wide, no more
    }
    // At its own place in the strip, cell 2 lands twelve pixels further right.
    QImage target = WhiteTarget(20, 12);
    {
        QPainter painter(&target);
        EXPECT_EQ(strip.DrawCell(&painter, 2, true, nullptr), 1);
    }
    EXPECT_EQ(target.pixel(11, 0), kWhite);
    EXPECT_EQ(target.pixel(12, 0), colours[2]);
}

TEST(ImageStrip, AnEmptyStripOrNoTargetDrawsNothing) {
    CImageStrip missing(kMissingId, 0, 0, 0);
    QImage target = WhiteTarget(10, 10);
    {
        QPainter painter(&target);
        EXPECT_EQ(missing.Draw(&painter, 0, 0, 0, 0, 0, 0, false, false), 0);
        EXPECT_EQ(missing.Draw(&painter, 0, 0, 10, 10, 0, 0, true, true), 0);
        EXPECT_EQ(missing.DrawCell(&painter, 0, false, nullptr), 0);
    }
    EXPECT_EQ(target, WhiteTarget(10, 10));

    control_images::Override bitmap(kStripId, control_images::Coded(18, 12));
    CImageStrip strip(kStripId, 6, 12, 0);
    EXPECT_EQ(strip.Draw(nullptr, 0, 0, 0, 0, 0, 0, false, false), 0);
    EXPECT_EQ(strip.DrawCell(nullptr, 0, false, nullptr), 0);
}

TEST(ImageStrip, StretchAndCentre) {
    control_images::Override bitmap(kStripId, control_images::Coded(20, 10));
    CImageStrip strip(kStripId, 0, 0, 0);
    QImage stretched = WhiteTarget(40, 20);
    {
        QPainter painter(&stretched);
        EXPECT_EQ(strip.Draw(&painter, 0, 0, 40, 20, 0, 0, true, false), 1);
    }
    EXPECT_EQ(stretched.pixel(0, 0), CodeOf(0, 0));
    EXPECT_EQ(stretched.pixel(39, 19), CodeOf(19, 9));
    EXPECT_EQ(stretched.pixel(21, 11), CodeOf(10, 5));

    // Centred in a wider area: the copy starts at (w - strip width) / 2.
    QImage centred = WhiteTarget(40, 10);
    {
        QPainter painter(&centred);
        EXPECT_EQ(strip.Draw(&painter, 0, 0, 40, 10, 0, 0, false, true), 1);
    }
    EXPECT_EQ(centred.pixel(9, 0), kWhite);
    EXPECT_EQ(centred.pixel(10, 0), CodeOf(0, 0));
    EXPECT_EQ(centred.pixel(29, 9), CodeOf(19, 9));
    EXPECT_EQ(centred.pixel(30, 9), kWhite);
}

}  // namespace
