/*
 * Checks that CPictureButton scales its bitmap to the whole button, draws its optional black frame
 * and leaves the target alone when the bitmap does not load. The bitmap has four coloured
 * quadrants, so a pixel's colour tells which part of the picture reached it. Each paint case
 * registers the bitmap, sizes the button, sets the bitmap id and then reads the painted image.
 */
#include <gtest/gtest.h>

#include "shell/controls/picture_button.h"
#include "tests/shell/controls/control_fixtures.h"

namespace {

constexpr int kBitmapId = 9002;
constexpr QRgb kBlack = 0xFF000000;

// Four quadrants of their own colour.
QImage Quadrants(int w, int h, const QRgb (&colours)[4]) {
    QImage image(w, h, QImage::Format_RGB32);
    // The row half gives 0 or 2 and the column half adds 0 or 1: quadrant 0 is top left, 1 top
    // right, 2 bottom left and 3 bottom right. Pixel (30, 15) of a 40 x 20 image is 2 + 1 = 3.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, colours[(y < h / 2 ? 0 : 2) + (x < w / 2 ? 0 : 1)]);
    return image;
}

struct PictureCase {
    const char* name;
    QSize window;
    bool frame;
    // Pixels checked and the quadrant (0..3) whose colour they show, or -1 for black.
    std::vector<std::pair<QPoint, int>> expected;
};
void PrintTo(const PictureCase& c, std::ostream* os) {
    *os << c.name;
}

class PictureButtonPaint : public testing::TestWithParam<PictureCase> {};

TEST_P(PictureButtonPaint, ShowsTheBitmapOverTheWholeButton) {
    const PictureCase& c = GetParam();
    const QRgb colours[4] = {qRgb(250, 0, 0), qRgb(0, 250, 0), qRgb(0, 0, 250), qRgb(250, 250, 0)};
    control_fixtures::Override bitmap(kBitmapId, Quadrants(40, 20, colours));
    CPictureButton button(c.frame);
    button.resize(c.window);
    button.SetBitmap(kBitmapId);
    const QImage painted = control_fixtures::Painted(button);
    for (const auto& [at, quadrant] : c.expected)
        EXPECT_EQ(painted.pixel(at), quadrant < 0 ? kBlack : colours[quadrant])
            << at.x() << "," << at.y();
}

// The checked pixels lie next to the borders between quadrants, where an offset of one pixel would
// show. In the framed case (2, 2) and (37, 17) are the first and last pixels inside a frame two
// deep on 40 x 20.
INSTANTIATE_TEST_SUITE_P(
    Cases, PictureButtonPaint,
    testing::Values(
        // Shrunk to half: each quadrant becomes 10 x 5.
        PictureCase{"ShrunkIntoASmallerWindow",
                    {20, 10},
                    false,
                    {{{0, 0}, 0},
                     {{9, 4}, 0},
                     {{10, 0}, 1},
                     {{19, 4}, 1},
                     {{0, 5}, 2},
                     {{9, 9}, 2},
                     {{10, 5}, 3},
                     {{19, 9}, 3}}},
        PictureCase{"StretchedIntoALargerWindow",
                    {80, 40},
                    false,
                    {{{0, 0}, 0}, {{39, 19}, 0}, {{40, 20}, 3}, {{79, 39}, 3}}},
        // A frame two pixels deep inside each edge of a window as large as the bitmap.
        PictureCase{"FramedInBlack",
                    {40, 20},
                    true,
                    {{{0, 0}, -1},
                     {{1, 10}, -1},
                     {{39, 19}, -1},
                     {{20, 1}, -1},
                     {{2, 2}, 0},
                     {{37, 17}, 3}}}),
    control_fixtures::CaseName());

TEST(PictureButton, ABitmapThatDoesNotLoadPaintsNothing) {
    CPictureButton button(true);
    button.resize(20, 10);
    button.SetBitmap(9098);  // neither a resource nor overridden
    QImage painted(20, 10, QImage::Format_RGB32);
    // A colour that is neither the frame's black nor a usual background, so that anything painted
    // at the checked pixel shows.
    painted.fill(qRgb(1, 2, 3));
    // Empty render flags leave out the widget background that render draws by default. With it the
    // fill would be overwritten even if the button itself painted nothing.
    button.render(&painted, QPoint(), QRegion(), QWidget::RenderFlags());
    EXPECT_EQ(painted.pixel(10, 5), qRgb(1, 2, 3));
}

}  // namespace
