// In-memory display surfaces: the off-screen YV12 surface a picture is copied into, and the
// picture-sized BGRA surface (back surface, memory bitmap) that is drawn on and presented.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/surface/surface_dc.h"

class QImage;

namespace platform {

struct SurfaceRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;
    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }
    bool operator==(const SurfaceRect& o) const {
        return left == o.left && top == o.top && right == o.right && bottom == o.bottom;
    }
};

// Planes Y, V (Cr), U (Cb) one after the other, each row at the plane's pitch (the chroma
// pitch is half the luma pitch), as a display driver lays out a YV12 surface.
class Yv12Surface {
  public:
    // False when the memory cannot be had; width and height are even.
    bool Create(int width, int height);
    void Release();
    bool IsCreated() const { return width_ > 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }
    int Pitch() const { return pitch_; }  // of the luma plane
    std::uint8_t* Luma() { return bits_.data(); }
    std::uint8_t* Cr() { return Luma() + LumaBytes(); }
    std::uint8_t* Cb() { return Cr() + ChromaBytes(); }
    const std::uint8_t* Luma() const { return bits_.data(); }
    const std::uint8_t* Cr() const { return Luma() + LumaBytes(); }
    const std::uint8_t* Cb() const { return Cr() + ChromaBytes(); }

  private:
    std::size_t LumaBytes() const { return static_cast<std::size_t>(pitch_) * height_; }
    std::size_t ChromaBytes() const { return LumaBytes() / 4; }

    std::vector<std::uint8_t> bits_;
    int width_ = 0, height_ = 0, pitch_ = 0;
};

typedef void (*SurfacePaintFn)(HDC dc, void* user);

// A picture-sized 32-bit image (bytes B, G, R, 255).
class PictureSurface {
  public:
    PictureSurface();
    ~PictureSurface();
    PictureSurface(const PictureSurface&) = delete;
    PictureSurface& operator=(const PictureSurface&) = delete;

    // False when the memory cannot be had.
    bool Create(int width, int height);
    void Release();
    bool IsCreated() const { return width_ > 0; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    // The conversion blit of the display hardware: the whole YV12 surface, ITU-R BT.601
    // studio range, into this surface (libswscale). The sizes must match.
    bool BlitFrom(const Yv12Surface& source);
    // The same conversion straight from a decoder's planes (luma, Cr, Cb, rows at the
    // pitches given), without a copy into a YV12 surface first.
    bool BlitFromPlanes(const std::uint8_t* luma, const std::uint8_t* cr, const std::uint8_t* cb,
                        int lumaPitch, int chromaPitch, int width, int height);
    // Packed rows without gaps of 32 (B, G, R, x), 24 (B, G, R) or 16 (RGB 5-6-5) bits.
    bool LoadPacked(const std::uint8_t* rgb, std::size_t size, int bitsPerPixel);
    // Runs `paint` with a painter over the surface.
    void Paint(SurfacePaintFn paint, void* user);

    // Trades the pixels for another image (the presented picture comes back for reuse).
    void SwapImage(QImage& other);

  private:
    struct Impl;
    bool EnsureImage();

    std::unique_ptr<Impl> impl_;
    int width_ = 0, height_ = 0;
};

}  // namespace platform
