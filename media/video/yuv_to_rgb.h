// Integer, table-driven conversion of 4:2:0 pictures (YV12 plane order) to packed RGB.
#pragma once

#include <cstddef>
#include <cstdint>

// The pixel path of a renderer.
enum RenderType {
    RENDER_YUY2 = 0,   // off-screen YUY2 surface (never requested)
    RENDER_RGB32 = 1,  // off-screen RGB32 surface; 32-bit pixels B, G, R, 0 in GDI mode
    RENDER_YV12 = 2,   // off-screen YV12 surface
    RENDER_GDI24 = 3,  // GDI, 24-bit pixels B, G, R
    RENDER_GDI16 = 4,  // GDI, 16-bit pixels RGB 5-6-5, little-endian
};

// Bytes per output pixel of types 1, 3 and 4; 0 for the others.
int RgbBytesPerPixel(int renderType);

// One 16-bit pixel: (R >> 3) << 11 | (G >> 2) << 5 | (B >> 3).
inline std::uint16_t PackRgb565(std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return static_cast<std::uint16_t>((r >> 3) << 11 | (g >> 2) << 5 | (b >> 3));
}

// Converts a picture given as its luma plane and its two quarter-size chroma planes (each
// `width` resp. `width / 2` bytes per row, rows without gaps). Width and height must be even
// and `rgbSize` at least width x height x RgbBytesPerPixel. Returns 1 when converted, 0 when
// it wrote nothing (other types, bad sizes).
int Yuv420PlanesToRgb(const std::uint8_t* luma, const std::uint8_t* cr, const std::uint8_t* cb,
                      std::uint8_t* rgb, std::size_t rgbSize, int width, int height,
                      int renderType);

// The same for one picture buffer: luma, then Cr, then Cb (width x height x 3 / 2 bytes).
int Yuv420ToRgb(const std::uint8_t* picture, std::size_t pictureSize, std::uint8_t* rgb,
                std::size_t rgbSize, int width, int height, int renderType);
