/*
 * Checks how CImageStrip divides a bitmap into cells and which pixels it copies to a painter. The
 * tests that need a bitmap register a generated one under kStripId with an Override, declared
 * before the strip so that it is in place when the strip is constructed. Draw results are read
 * back through CodeOf, which gives the expected colour for a bitmap coordinate, so one target
 * pixel shows which source pixel landed there. The painter is closed before the target is read.
 * Refusals are checked as well: bad sizes, indices out of range, a bitmap that does not load and a
 * null painter.
 */
#include "shell/controls/image_strip.h"

#include <gtest/gtest.h>

#include <QPainter>
#include <utility>
#include <vector>

#include "tests/shell/controls/control_fixtures.h"

namespace {

using control_fixtures::CodeOf;

// The id under which the tests register their generated bitmaps.
constexpr int kStripId = 9001;
constexpr int kMissingId = 9099;  // neither a resource nor overridden
constexpr QRgb kWhite = 0xFFFFFFFF;

QImage WhiteTarget(int w, int h) {
    return control_fixtures::Solid(w, h, kWhite);
}

// One bitmap size and cell size with the division expected from them. Frames of 0 means that the
// strip has no usable cell.
struct ShapeCase {
    const char* name;
    QSize bitmap;  // empty: the bitmap does not load
    int cellWidth;
    int cellHeight;
    int frames;
    bool vertical;
    QRect cell1;  // rectangle of cell 1 when there is one
};
// GoogleTest finds PrintTo through the argument's namespace and prints the case name on failure
// instead of the raw bytes of the struct.
void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class StripShape : public testing::TestWithParam<ShapeCase> {};

TEST_P(StripShape, CellsFollowTheBitmapAndTheCellSize) {
    const ShapeCase& c = GetParam();
    // A case without a bitmap puts a null image here and builds the strip from kMissingId, so that
    // its load fails.
    control_fixtures::Override bitmap(
        kStripId, c.bitmap.isEmpty()
                      ? QImage()
                      : control_fixtures::Coded(c.bitmap.width(), c.bitmap.height()));
    CImageStrip strip(c.bitmap.isEmpty() ? kMissingId : kStripId, c.cellWidth, c.cellHeight, 0);
    EXPECT_EQ(strip.FrameCount(), c.frames);
    EXPECT_EQ(strip.IsVertical(), c.vertical);
    // Indices count from zero, so cell 1 exists only from two frames up, and its rectangle is
    // compared only then. The later query with c.frames asks for the first index past the end; in
    // a strip of no frames that is cell 0, which must be refused too.
    QRect cell;
    EXPECT_EQ(strip.GetCellRect(&cell, 1, true, nullptr), c.frames > 1 ? 1 : 0);
    if (c.frames > 1) {
        EXPECT_EQ(cell, c.cell1);
    }
    // An index outside the cells, on either side, gives no rectangle.
    EXPECT_EQ(strip.GetCellRect(&cell, c.frames, true, nullptr), 0);
    EXPECT_EQ(strip.GetCellRect(&cell, -1, true, nullptr), 0);
}

// An 18 x 12 bitmap in cells of 6 x 12 gives 18 / 6 = 3 cells side by side, with cell 1 at x = 6.
// Turned to 12 x 18 with cells of 12 x 6 it gives three stacked cells, with cell 1 at y = 6. A
// cell 30 wide does not fit once into 18, so the count is 0.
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
    control_fixtures::CaseName());

// A pixel of the target and the bitmap pixel it must show; kUntouched: the target's own.
constexpr QPoint kUntouched(-1, -1);
using PixelCheck = std::pair<QPoint, QPoint>;

// x, y, w, h give the target area and sx, sy the source point in the bitmap. A w or h of 0 takes
// the strip's own size: the first case passes h = 0 and still expects row 15 of a bitmap 16 high.
struct DrawCase {
    const char* name;
    QSize bitmap;
    int secondCopy;
    int limitWidth;  // 0: not limited
    int x, y, w, h, sx, sy;
    bool stretch;
    bool centre;
    QSize target;
    std::vector<PixelCheck> checks;
};

void PrintTo(const DrawCase& c, std::ostream* os) {
    *os << c.name;
}

class StripDraw : public testing::TestWithParam<DrawCase> {};

TEST_P(StripDraw, CopiesTheGivenPartOfTheBitmap) {
    const DrawCase& c = GetParam();
    control_fixtures::Override bitmap(kStripId,
                                      control_fixtures::Coded(c.bitmap.width(), c.bitmap.height()));
    // Cell size 0 makes the whole bitmap one cell, so Draw works on the full bitmap unless
    // LimitWidth narrows it.
    CImageStrip strip(kStripId, 0, 0, c.secondCopy);
    if (c.limitWidth) strip.LimitWidth(c.limitWidth);
    QImage target = WhiteTarget(c.target.width(), c.target.height());
    {
        // The painter lives only in this block: its destructor ends the painting before the pixels
        // are read below.
        QPainter painter(&target);
        EXPECT_EQ(strip.Draw(&painter, c.x, c.y, c.w, c.h, c.sx, c.sy, c.stretch, c.centre), 1);
    }
    for (const auto& [at, from] : c.checks)
        EXPECT_EQ(target.pixel(at), from == kUntouched ? kWhite : CodeOf(from.x(), from.y()))
            << at.x() << "," << at.y();
}

// The checks sit on both sides of a copy's border. With 120 columns copied from x = 40 to x = 10,
// target column 129 shows source column 40 + 119 = 159 and column 130 stays white. At double size,
// target (21, 11) shows source (10, 5), the halves rounded down. Centred, 20 columns in 40 start
// at (40 - 20) / 2 = 10 and end at 29.
INSTANTIATE_TEST_SUITE_P(
    Cases, StripDraw,
    testing::Values(
        DrawCase{"WidthWithoutStretchTakesTheLeftmostColumns",
                 {2000, 16},
                 0,
                 0,
                 0,
                 0,
                 300,
                 0,
                 0,
                 0,
                 false,
                 false,
                 {400, 16},
                 {{{0, 7}, {0, 7}},
                  {{150, 7}, {150, 7}},
                  {{299, 15}, {299, 15}},
                  {{300, 7}, kUntouched}}},
        // Width 0 is the (limited) strip width, copied from x = 40 of the bitmap to x = 10.
        DrawCase{"SourcePointAndLimitedWidthFromTheSecondCopy",
                 {2000, 16},
                 1,
                 120,
                 10,
                 0,
                 0,
                 0,
                 40,
                 0,
                 false,
                 false,
                 {200, 16},
                 {{{9, 3}, kUntouched},
                  {{10, 3}, {40, 3}},
                  {{129, 3}, {159, 3}},
                  {{130, 3}, kUntouched}}},
        DrawCase{"StretchedToTwiceItsSize",
                 {20, 10},
                 0,
                 0,
                 0,
                 0,
                 40,
                 20,
                 0,
                 0,
                 true,
                 false,
                 {40, 20},
                 {{{0, 0}, {0, 0}}, {{21, 11}, {10, 5}}, {{39, 19}, {19, 9}}}},
        // Centred in a wider area: the copy starts at (w - strip width) / 2.
        DrawCase{
            "CentredInAWiderArea",
            {20, 10},
            0,
            0,
            0,
            0,
            40,
            10,
            0,
            0,
            false,
            true,
            {40, 10},
            {{{9, 0}, kUntouched}, {{10, 0}, {0, 0}}, {{29, 9}, {19, 9}}, {{30, 9}, kUntouched}}}),
    control_fixtures::CaseName());

TEST(ImageStrip, DrawCellCopiesOnlyCellsThatExist) {
    const QRgb colours[] = {qRgb(200, 0, 0), qRgb(0, 200, 0), qRgb(0, 0, 200)};
    control_fixtures::Override bitmap(
        kStripId, control_fixtures::Cells(6, 12, {colours[0], colours[1], colours[2]}));
    CImageStrip strip(kStripId, 6, 12, 0);
    // Runs one index past each end of the three cells.
    for (int index = -1; index <= 3; ++index) {
        QImage target = WhiteTarget(20, 14);
        // From (2, 1) a 6 x 12 cell covers columns 2 to 7 and rows 1 to 12, which leaves white
        // target around it. So (4, 6) lies inside the cell and (8, 6) is the first column to its
        // right.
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
    // Column 11 is where cell 1 would end. White there shows that only cell 2 was copied.
    EXPECT_EQ(target.pixel(11, 0), kWhite);
    EXPECT_EQ(target.pixel(12, 0), colours[2]);
}

TEST(ImageStrip, AnEmptyStripOrNoTargetDrawsNothing) {
    CImageStrip missing(kMissingId, 0, 0, 0);
    QImage target = WhiteTarget(10, 10);
    {
        QPainter painter(&target);
        EXPECT_EQ(missing.Draw(&painter, 0, 0, 0, 0, 0, 0, false, false), 0);
        // Asks again with a given size, stretching and centring, so that a missing bitmap is also
        // refused when no size has to be taken from it.
        EXPECT_EQ(missing.Draw(&painter, 0, 0, 10, 10, 0, 0, true, true), 0);
        EXPECT_EQ(missing.DrawCell(&painter, 0, false, nullptr), 0);
    }
    // Compares the whole image, so a single stray pixel fails the test.
    EXPECT_EQ(target, WhiteTarget(10, 10));

    // This strip has a good bitmap, which leaves the null painter as the reason for the 0.
    control_fixtures::Override bitmap(kStripId, control_fixtures::Coded(18, 12));
    CImageStrip strip(kStripId, 6, 12, 0);
    EXPECT_EQ(strip.Draw(nullptr, 0, 0, 0, 0, 0, 0, false, false), 0);
    EXPECT_EQ(strip.DrawCell(nullptr, 0, false, nullptr), 0);
}

}  // namespace
