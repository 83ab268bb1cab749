// A pane's picture with its texts saved as a 24-bit BMP file.
#pragma once

#include <QImage>
#include <cstddef>
#include <cstdint>
#include <string>

#include "playback/context/pane_snapshot.h"

constexpr int kBmpHeaderBytes = 54;  // file header and information header

// 4:2:0 (luma, Cr, Cb) to 24-bit pixels B, G, R in floating point, each value truncated and
// kept in 0..255; rows follow one another from the bottom row of the picture up, 3 x width
// bytes each. False (nothing written) when the sizes do not fit the buffers or are no
// picture size.
bool ConvertYuvToBgr(const std::uint8_t* picture, std::size_t pictureSize, std::uint8_t* out,
                     std::size_t outSize, int width, int height);

// Bytes of one pixel row in the file: 3 x width padded to a multiple of 4.
std::size_t BmpRowBytes(int width);

// The picture converted, with every shown text slot drawn at its own place.
QImage SnapshotImage(const PaneSnapshot& snapshot);

enum class SnapshotSave {
    Saved,
    NothingToSave,  // a path of one character or less, or no picture
    CreateFailed,   // the file could not be created
    WriteFailed,    // a write failed; the file it was to replace stays as it was
};

// Writes the BMP file (the path as the file system's own bytes, UTF-8).
SnapshotSave SaveSnapshotBmp(const std::string& pathUtf8, const PaneSnapshot& snapshot);
