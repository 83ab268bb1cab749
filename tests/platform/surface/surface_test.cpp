/*
 * Checks the memory layout of the YV12 surface and what the RGB picture surface makes of it and of
 * packed pixel buffers. Solid fills go in through the plane pointers, BlitFrom converts them, and
 * single pixels are read back by swapping the picture out into a QImage. The last test follows
 * that swap further, with an image still held elsewhere while the surface draws again.
 */
#include "platform/surface/surface.h"

#include <gtest/gtest.h>

#include <QImage>
#include <cstring>

namespace {

// Each chroma plane has half the width, height and pitch of luma. The padding at the end of a row
// is left alone.
void FillSolid(platform::Yv12Surface& s, uint8_t y, uint8_t cb, uint8_t cr) {
    const int pitch = s.Pitch();
    for (int row = 0; row < s.Height(); ++row) std::memset(s.Luma() + row * pitch, y, s.Width());
    for (int row = 0; row < s.Height() / 2; ++row) {
        std::memset(s.Cr() + row * pitch / 2, cr, s.Width() / 2);
        std::memset(s.Cb() + row * pitch / 2, cb, s.Width() / 2);
    }
}

// The first swap takes the picture out and the second puts it back, so the surface can be drawn on
// or read again afterwards.
QRgb Pixel(platform::PictureSurface& s, int x, int y) {
    QImage img;
    s.SwapImage(img);
    QRgb p = img.pixel(x, y);
    s.SwapImage(img);
    return p;
}

TEST(Yv12Surface, PitchedPlanesInYvuOrder) {
    platform::Yv12Surface s;
    ASSERT_TRUE(s.Create(356, 20));
    EXPECT_GE(s.Pitch(), 356);
    EXPECT_EQ(s.Pitch() % 64, 0);
    // The planes follow one another without a gap: 20 luma rows at full pitch, then 10 Cr rows at
    // half pitch, then Cb. For a width of 356 the pitch is at least 384, the next multiple of 64.
    EXPECT_EQ(s.Cr(), s.Luma() + s.Pitch() * 20);
    EXPECT_EQ(s.Cb(), s.Cr() + s.Pitch() / 2 * 10);
    // Chroma halves the width, so an odd one is refused, and the failed call also gives up the
    // surface created before.
    EXPECT_FALSE(s.Create(355, 20));
    EXPECT_FALSE(s.IsCreated());
}

// Luma 16 to 235 is stretched to 0 to 255: 126 gives (126 - 16) * 255 / 219, about 128. The
// tolerance of 3 leaves room for rounding.
TEST(PictureSurface, ConversionBlitIsStudioRangeBt601) {
    struct Case {
        uint8_t y, cb, cr;
        int r, g, b;
    } cases[] = {
        {235, 128, 128, 255, 255, 255}, {16, 128, 128, 0, 0, 0},  {126, 128, 128, 128, 128, 128},
        {81, 90, 240, 255, 0, 0},       {145, 54, 34, 0, 255, 0}, {41, 240, 110, 0, 0, 255},
    };
    for (const Case& c : cases) {
        platform::Yv12Surface yv12;
        ASSERT_TRUE(yv12.Create(64, 16));
        FillSolid(yv12, c.y, c.cb, c.cr);
        platform::PictureSurface back;
        ASSERT_TRUE(back.Create(64, 16));
        ASSERT_TRUE(back.BlitFrom(yv12));
        QRgb p = Pixel(back, 40, 9);
        EXPECT_NEAR(qRed(p), c.r, 3) << int(c.y);
        EXPECT_NEAR(qGreen(p), c.g, 3) << int(c.y);
        EXPECT_NEAR(qBlue(p), c.b, 3) << int(c.y);
        EXPECT_EQ(qAlpha(p), 255);
    }
}

TEST(PictureSurface, RefusesMismatchedSourcesAndShortBuffers) {
    platform::Yv12Surface yv12;
    ASSERT_TRUE(yv12.Create(64, 16));
    platform::PictureSurface back;
    ASSERT_TRUE(back.Create(32, 16));
    EXPECT_FALSE(back.BlitFrom(yv12));
    std::vector<uint8_t> rgb(32 * 16 * 3 - 1);
    EXPECT_FALSE(back.LoadPacked(rgb.data(), rgb.size(), 24));
    // At 8 bits 512 bytes would do and 1535 are given, so it is the depth that is refused.
    EXPECT_FALSE(back.LoadPacked(rgb.data(), rgb.size(), 8));
}

TEST(PictureSurface, LoadsEachPackedFormat) {
    platform::PictureSurface s;
    ASSERT_TRUE(s.Create(2, 2));
    const uint8_t px32[] = {10, 20, 30, 0, 10, 20, 30, 0, 10, 20, 30, 0, 10, 20, 30, 0};
    ASSERT_TRUE(s.LoadPacked(px32, sizeof px32, 32));
    EXPECT_EQ(Pixel(s, 1, 1), qRgb(30, 20, 10));
    // Bytes are in the order blue, green, red, and rows are packed without padding: pixel (1, 0)
    // is 4, 5, 6, hence qRgb(6, 5, 4).
    const uint8_t px24[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_TRUE(s.LoadPacked(px24, sizeof px24, 24));
    EXPECT_EQ(Pixel(s, 1, 0), qRgb(6, 5, 4));
    // Little-endian 5-6-5 words: 0xF800, 0x07E0, 0x001F and 0xFFFF.
    const uint8_t px16[] = {0x00, 0xF8, 0xE0, 0x07, 0x1F, 0x00, 0xFF, 0xFF};  // R, G, B, white
    ASSERT_TRUE(s.LoadPacked(px16, sizeof px16, 16));
    EXPECT_EQ(Pixel(s, 0, 0), qRgb(255, 0, 0));
    EXPECT_EQ(Pixel(s, 1, 0), qRgb(0, 255, 0));
    EXPECT_EQ(Pixel(s, 0, 1), qRgb(0, 0, 255));
    EXPECT_EQ(Pixel(s, 1, 1), qRgb(255, 255, 255));
}

// A picture handed on keeps its pixels while the surface draws the next one.
TEST(PictureSurface, PresentedImageIsNotOverwrittenByTheNextDraw) {
    platform::Yv12Surface yv12;
    ASSERT_TRUE(yv12.Create(32, 16));
    platform::PictureSurface back;
    ASSERT_TRUE(back.Create(32, 16));
    FillSolid(yv12, 235, 128, 128);
    ASSERT_TRUE(back.BlitFrom(yv12));
    QImage presented;
    back.SwapImage(presented);  // handed to a pane
    QImage held = presented;    // a paint still holds it
    // The returned image still shares its pixels with held, so drawing straight into it would turn
    // the held white picture black.
    back.SwapImage(presented);  // and it comes back for reuse
    FillSolid(yv12, 16, 128, 128);
    ASSERT_TRUE(back.BlitFrom(yv12));
    EXPECT_EQ(held.pixel(5, 5), qRgb(255, 255, 255));
    EXPECT_EQ(Pixel(back, 5, 5), qRgb(0, 0, 0));
}

}  // namespace
