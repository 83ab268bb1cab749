// A planar 4:2:0 picture where it lies: luma, Cr and Cb each with its own row pitch, as a
// decoder gives them or as one packed block (luma, then Cr, then Cb: YV12 order).
#pragma once

#include <cstddef>
#include <cstdint>

struct PicturePlanes {
    const std::uint8_t* luma = nullptr;
    const std::uint8_t* cr = nullptr;
    const std::uint8_t* cb = nullptr;
    int lumaPitch = 0;
    int chromaPitch = 0;
    int width = 0;
    int height = 0;

    bool Empty() const { return !luma || !cr || !cb || width <= 0 || height <= 0; }
    // Rows as long as the picture is wide: the planes lie as PackTo would write them.
    bool Packed() const { return lumaPitch == width && chromaPitch == width / 2; }
    std::size_t PackedBytes() const { return std::size_t(width) * height * 3 / 2; }
    // Writes the planes as one block of PackedBytes(): luma, Cr, Cb.
    void PackTo(std::uint8_t* out) const;
};

// A packed block of a picture of that size, read in place.
PicturePlanes PackedPlanes(const std::uint8_t* picture, int width, int height);
