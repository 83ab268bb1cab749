#include "media/video/ddraw_render_geometry.h"

#include <gtest/gtest.h>

namespace {

TEST(RenderGeometry, AspectFitting) {
    struct Case {
        SurfaceRect client;
        int mode;
        SurfaceRect want;
    } cases[] = {
        {{0, 0, 640, 360}, 1, {80, 0, 560, 360}},       // wide window, 4:3: bars left and right
        {{0, 0, 640, 360}, 2, {0, 0, 640, 360}},        // exactly 16:9
        {{0, 0, 640, 360}, 0, {0, 0, 640, 360}},        // fill
        {{0, 0, 640, 360}, 7, {0, 0, 640, 360}},        // unknown modes fill
        {{0, 0, 400, 600}, 1, {0, 150, 400, 450}},      // tall window: bars top and bottom
        {{0, 0, 640, 480}, 2, {0, 60, 640, 420}},       // 4:3 window, 16:9 picture
        {{100, 50, 740, 410}, 1, {180, 50, 660, 410}},  // offset client keeps its origin
    };
    for (const Case& c : cases) {
        SurfaceRect got = FitToAspect(c.client, c.mode);
        EXPECT_EQ(got, c.want) << c.client.right << "x" << c.client.bottom << " mode " << c.mode
                               << " -> " << got.left << "," << got.top << "," << got.right << ","
                               << got.bottom;
    }
}

TEST(RenderGeometry, ClipToScreenCutsTheSourceInProportion) {
    struct Case {
        SurfaceRect dst, src, wantDst, wantSrc;
    } cases[] = {
        // Beyond the right edge of a 1920 x 1080 screen: 200 of 640 pixels stay on it.
        {{1720, 100, 2360, 460}, {0, 0, 352, 288}, {1720, 100, 1920, 460}, {0, 0, 110, 288}},
        // Above the top edge by a quarter.
        {{100, -90, 740, 270}, {0, 0, 352, 288}, {100, 0, 740, 270}, {0, 72, 352, 288}},
        // Beyond the bottom and the left edges.
        {{-320, 900, 320, 1260}, {0, 0, 704, 576}, {0, 900, 320, 1080}, {352, 0, 704, 288}},
        // Wholly on the screen, wholly off it, or empty: unchanged.
        {{0, 0, 640, 360}, {0, 0, 352, 288}, {0, 0, 640, 360}, {0, 0, 352, 288}},
        {{2000, 0, 2640, 360}, {0, 0, 352, 288}, {2000, 0, 2640, 360}, {0, 0, 352, 288}},
        {{1800, 10, 1800, 200}, {0, 0, 352, 288}, {1800, 10, 1800, 200}, {0, 0, 352, 288}},
    };
    for (const Case& c : cases) {
        SurfaceRect src = c.src, dst = c.dst;
        ClipToScreen(src, dst, 1920, 1080);
        EXPECT_EQ(dst, c.wantDst) << c.dst.left << "," << c.dst.top;
        EXPECT_EQ(src, c.wantSrc) << c.dst.left << "," << c.dst.top << " -> " << src.left << ","
                                  << src.top << "," << src.right << "," << src.bottom;
    }
}

TEST(RenderGeometry, PictureSizesFromTheStream) {
    EXPECT_TRUE(AcceptablePictureSize(16, 16));
    EXPECT_TRUE(AcceptablePictureSize(704, 576));
    EXPECT_TRUE(AcceptablePictureSize(4096, 4096));
    for (auto [w, h] : {std::pair{14, 16},
                        {16, 14},
                        {4098, 576},
                        {704, 4098},
                        {353, 288},
                        {352, 287},
                        {0, 0},
                        {-352, 288}})
        EXPECT_FALSE(AcceptablePictureSize(w, h)) << w << "x" << h;
}

}  // namespace
