/*
 * Copies a pitched 4:2:0 picture into one gapless block, and describes such a block as planes
 * again; both directions use the same luma, Cr, Cb offsets.
 */
#include "media/video/picture_planes.h"

#include <cstring>

namespace {

void CopyRows(std::uint8_t* to, const std::uint8_t* from, int pitch, int width, int height) {
    // Without padding the plane is one run of bytes, so a single copy does.
    if (pitch == width) {
        std::memcpy(to, from, std::size_t(width) * height);
        return;
    }
    // The signed row offset also lets a negative pitch step backwards through memory.
    for (int row = 0; row < height; ++row)
        std::memcpy(to + std::size_t(row) * width, from + std::ptrdiff_t(row) * pitch, width);
}

}  // namespace

void PicturePlanes::PackTo(std::uint8_t* out) const {
    const std::size_t lumaBytes = std::size_t(width) * height;
    const int cw = width / 2, ch = height / 2;
    CopyRows(out, luma, lumaPitch, width, height);
    CopyRows(out + lumaBytes, cr, chromaPitch, cw, ch);
    CopyRows(out + lumaBytes + std::size_t(cw) * ch, cb, chromaPitch, cw, ch);
}

PicturePlanes PackedPlanes(const std::uint8_t* picture, int width, int height) {
    PicturePlanes planes;
    // Bad input gives default planes, for which Empty() is true.
    if (!picture || width <= 0 || height <= 0) return planes;
    const std::size_t lumaBytes = std::size_t(width) * height;
    planes.luma = picture;
    planes.cr = picture + lumaBytes;
    planes.cb = picture + lumaBytes + lumaBytes / 4;
    planes.lumaPitch = width;
    planes.chromaPitch = width / 2;
    planes.width = width;
    planes.height = height;
    return planes;
}
