/*
 * Works out where a picture lands and which part of it shows. Aspect fitting centres a rectangle
 * in the client area, and clipping then trims source and destination together, so the visible part
 * keeps its scale. Nothing here holds state, and integer division rounds fitted sizes and cuts
 * towards zero.
 */
#include "media/video/ddraw_render_geometry.h"

#include <cstdint>

namespace {

constexpr int kMinPictureSide = 16;
constexpr int kMaxPictureSide = 4096;

// `part` of `whole` scaled to `scale`, in 64 bits.
std::int32_t Proportion(std::int64_t part, std::int64_t scale, std::int64_t whole) {
    return whole <= 0 ? 0 : static_cast<std::int32_t>(part * scale / whole);
}

// Cross-multiplying compares the two ratios without rounding. A 1000 x 600 client fitted to 4:3
// gives 3000 > 2400, so the width becomes 600 * 4 / 3 = 800 and left moves in by 100; equal ratios
// pass through unchanged.
SurfaceRect FitRatio(SurfaceRect r, std::int64_t num, std::int64_t den) {
    const std::int64_t w = r.Width(), h = r.Height();
    if (w * den > h * num) {  // wider than the ratio
        const std::int32_t fitted = static_cast<std::int32_t>(h * num / den);
        r.left += static_cast<std::int32_t>((w - fitted) / 2);
        r.right = r.left + fitted;
    } else if (w * den < h * num) {  // taller
        const std::int32_t fitted = static_cast<std::int32_t>(w * den / num);
        r.top += static_cast<std::int32_t>((h - fitted) / 2);
        r.bottom = r.top + fitted;
    }
    return r;
}

}  // namespace

bool AcceptablePictureSize(int width, int height) {
    auto ok = [](int side) {
        return side >= kMinPictureSide && side <= kMaxPictureSide && side % 2 == 0;
    };
    return ok(width) && ok(height);
}

SurfaceRect FitToAspect(const SurfaceRect& client, int aspectMode) {
    switch (aspectMode) {
        case 1:
            return FitRatio(client, 4, 3);
        case 2:
            return FitRatio(client, 16, 9);
        default:
            return client;
    }
}

void ClipToScreen(SurfaceRect& src, SurfaceRect& dst, int screenWidth, int screenHeight) {
    if (dst.Width() <= 0 || dst.Height() <= 0) return;
    auto outside = [&](std::int32_t x, std::int32_t y) {
        return x < 0 || y < 0 || x > screenWidth || y > screenHeight;
    };
    const bool topLeft = outside(dst.left, dst.top), topRight = outside(dst.right, dst.top);
    const bool bottomRight = outside(dst.right, dst.bottom);
    const bool bottomLeft = outside(dst.left, dst.bottom);
    const int count = topLeft + topRight + bottomRight + bottomLeft;
    // Past this line, two outside corners on one side mean that this very edge is off the screen;
    // the pair tests below rely on it.
    if (count == 0 || count == 4) return;
    // Each cut uses the rectangles as the cut before left them.
    if (topLeft && topRight) {
        src.top += Proportion(0 - dst.top, src.Height(), dst.Height());
        dst.top = 0;
    }
    if (topRight && bottomRight) {
        src.right -= Proportion(dst.right - screenWidth, src.Width(), dst.Width());
        dst.right = screenWidth;
    }
    if (bottomRight && bottomLeft) {
        src.bottom -= Proportion(dst.bottom - screenHeight, src.Height(), dst.Height());
        dst.bottom = screenHeight;
    }
    if (bottomLeft && topLeft) {
        // The source is cut first because the formula needs the uncut destination. With left at
        // -100, a destination 400 wide and a source 800 wide, the source loses 100 * 800 / 400 =
        // 200 columns.
        src.left += Proportion(0 - dst.left, src.Width(), dst.Width());
        dst.left = 0;
    }
}
