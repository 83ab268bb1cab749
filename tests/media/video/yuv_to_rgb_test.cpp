/*
 * Checks the YV12 to RGB conversion against independent integer arithmetic. Fixture pictures
 * arrive as I420, so ToYv12 swaps their chroma planes before each conversion, while expected
 * values come from the untouched I420 data. Single colours go through ConvertOne and are compared
 * with both Reference and fixed numbers. Whole pictures are then compared pixel by pixel for each
 * RGB layout, and the last test covers refused arguments.
 */
#include "media/video/yuv_to_rgb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/fixtures/h264_encoder.h"

namespace {

struct Rgb {
    int r, g, b;
};

// The conversion written out with plain arithmetic, as a reference for the tables.
Rgb Reference(int y, int cb, int cr) {
    // Coefficients are scaled by 1024, so the shift by 10 comes last, on the full sum. For Y 81,
    // Cb 90, Cr 240, red is (77480 + 132944) >> 10 = 205, and green is -1034 >> 10 = -2, clamped
    // to 0.
    auto clamp = [](int v) { return std::clamp(v >> 10, 0, 255); };
    int l = 1192 * (y - 16);
    return {clamp(l + 1187 * (cr - 128)), clamp(l - 389 * (cb - 128) - 833 * (cr - 128)),
            clamp(l + 2066 * (cb - 128))};
}

// A YV12 buffer (luma, Cr, Cb) from the fixture's I420 picture (luma, Cb, Cr).
std::vector<uint8_t> ToYv12(const fixtures::I420Picture& i420, int w, int h) {
    std::vector<uint8_t> out(i420);
    size_t luma = static_cast<size_t>(w) * h, quarter = luma / 4;
    // Both copies read from i420, not from out, so the first cannot overwrite what the second
    // needs. At 8 x 2 the luma takes bytes 0 to 15, and the chroma quarters at 16 and 20 change
    // places.
    std::copy_n(i420.begin() + luma + quarter, quarter, out.begin() + luma);
    std::copy_n(i420.begin() + luma, quarter, out.begin() + luma + quarter);
    return out;
}

Rgb ConvertOne(int y, int cb, int cr) {
    auto pic = ToYv12(fixtures::MakeSolidPicture(8, 2, y, cb, cr), 8, 2);
    std::vector<uint8_t> rgb(8 * 2 * 4);
    EXPECT_EQ(Yuv420ToRgb(pic.data(), pic.size(), rgb.data(), rgb.size(), 8, 2, RENDER_RGB32), 1);
    EXPECT_EQ(rgb[3], 0);
    // RGB32 bytes lie in memory as B, G, R, 0, hence the reversed indexes. One pixel is enough
    // because the picture is a single colour.
    return {rgb[2], rgb[1], rgb[0]};
}

TEST(Yuv420ToRgb, LumaScaleClampsAndColours) {
    struct Case {
        int y, cb, cr, r, g, b;
    } cases[] = {
        {235, 128, 128, 254, 254, 254},  // 1192 x 219 >> 10
        {255, 128, 128, 255, 255, 255},  // clamps high
        {16, 128, 128, 0, 0, 0},         // black
        {0, 128, 128, 0, 0, 0},          // negative sums clamp to 0
        {81, 90, 240, 205, 0, 0},        // red: G and B negative
        {145, 54, 34, 41, 254, 0},       // green
        {41, 240, 110, 8, 1, 255},       // blue
    };
    for (const Case& c : cases) {
        Rgb got = ConvertOne(c.y, c.cb, c.cr);
        Rgb ref = Reference(c.y, c.cb, c.cr);
        // Reference alone could share a wrong coefficient with the tables; the literal values
        // below pin the result separately.
        EXPECT_EQ(got.r, ref.r) << c.y;
        EXPECT_EQ(got.g, ref.g) << c.y;
        EXPECT_EQ(got.b, ref.b) << c.y;
        EXPECT_EQ(got.r, c.r) << c.y;
        EXPECT_EQ(got.g, c.g) << c.y;
        EXPECT_EQ(got.b, c.b) << c.y;
    }
}

TEST(Yuv420ToRgb, SixteenBitPacking) {
    uint16_t red = PackRgb565(255, 0, 0);
    EXPECT_EQ(red & 0xFF, 0x00);
    EXPECT_EQ(red >> 8, 0xF8);
    EXPECT_EQ(PackRgb565(0, 255, 0), 0x07E0);
    EXPECT_EQ(PackRgb565(0, 0, 255), 0x001F);
}

// Every pixel of every output type against the reference, including a width (356) whose
// last four pixels fall outside the eight-pixel steps.
TEST(Yuv420ToRgb, EachTypeLayoutMatchesReferenceIncludingRemainderPixels) {
    // 352 is 44 steps of eight, 356 leaves four pixels over and 18 leaves two.
    for (int w : {352, 356, 18}) {
        const int h = 6;
        auto i420 = fixtures::MakeTestPicture(w, h, 3);
        auto pic = ToYv12(i420, w, h);
        const uint8_t* y = i420.data();
        const uint8_t* cb = y + w * h;
        const uint8_t* cr = cb + w * h / 4;
        for (int type : {RENDER_RGB32, RENDER_GDI24, RENDER_GDI16}) {
            const int bpp = RgbBytesPerPixel(type);
            std::vector<uint8_t> rgb(static_cast<size_t>(w) * h * bpp, 0xAA);
            ASSERT_EQ(Yuv420ToRgb(pic.data(), pic.size(), rgb.data(), rgb.size(), w, h, type), 1);
            int bad = 0;
            for (int row = 0; row < h; ++row) {
                for (int x = 0; x < w; ++x) {
                    // One chroma sample serves a 2 x 2 block: at width 352, row 3 and x 5 give 1 *
                    // 176 + 2 = 178.
                    int c = (row / 2) * (w / 2) + x / 2;
                    Rgb ref = Reference(y[row * w + x], cb[c], cr[c]);
                    // Rows are packed without padding, even where a 24-bit row is 54 bytes at
                    // width 18.
                    const uint8_t* p = &rgb[(static_cast<size_t>(row) * w + x) * bpp];
                    std::vector<uint8_t> want;
                    if (type == RENDER_RGB32)
                        want = {uint8_t(ref.b), uint8_t(ref.g), uint8_t(ref.r), 0};
                    else if (type == RENDER_GDI24)
                        want = {uint8_t(ref.b), uint8_t(ref.g), uint8_t(ref.r)};
                    else {
                        uint16_t v = PackRgb565(ref.r, ref.g, ref.b);
                        // The 16-bit value is stored low byte first.
                        want = {uint8_t(v & 0xFF), uint8_t(v >> 8)};
                    }
                    if (!std::equal(want.begin(), want.end(), p)) ++bad;
                }
            }
            EXPECT_EQ(bad, 0) << "width " << w << " type " << type;
        }
    }
}

TEST(Yuv420ToRgb, WritesNothingForOtherTypesOrTooSmallBuffersOrOddSizes) {
    auto pic = ToYv12(fixtures::MakeTestPicture(16, 16, 0), 16, 16);
    std::vector<uint8_t> rgb(16 * 16 * 4, 0x5A);
    const auto untouched = rgb;
    EXPECT_EQ(Yuv420ToRgb(pic.data(), pic.size(), rgb.data(), rgb.size(), 16, 16, RENDER_YV12), 0);
    EXPECT_EQ(Yuv420ToRgb(pic.data(), pic.size(), rgb.data(), rgb.size(), 16, 16, RENDER_YUY2), 0);
    EXPECT_EQ(Yuv420ToRgb(pic.data(), pic.size(), rgb.data(), rgb.size() - 1, 16, 16, RENDER_RGB32),
              0);
    EXPECT_EQ(Yuv420ToRgb(pic.data(), pic.size() - 1, rgb.data(), rgb.size(), 16, 16, RENDER_GDI16),
              0);
    // Both buffers are big enough for 15 x 16, so only the odd width can cause this refusal.
    EXPECT_EQ(Yuv420ToRgb(pic.data(), pic.size(), rgb.data(), rgb.size(), 15, 16, RENDER_GDI24), 0);
    EXPECT_EQ(rgb, untouched);
}

}  // namespace
