/*
 * Converts a snapshot's planar picture to pixels, draws its texts over it and writes the result as
 * a BMP. SaveSnapshotBmp gets the finished image from SnapshotImage, which relies on
 * ConvertYuvToBgr. Rows leave the conversion bottom first, are turned upright for painting and are
 * written bottom first again. The file is built under a temporary name and put in place only after
 * every write, the flush and the close have succeeded.
 */
#include "playback/osd/snapshot_bmp.h"

#include <QPainter>
#include <cstdio>
#include <vector>

#include "media/export/output_files.h"
#include "media/video/ddraw_render_geometry.h"
#include "playback/osd/draw_osd_text.h"

namespace {

// The cell height is fixed, so the texts take up relatively more of a small picture than of a
// large one.
constexpr int kSnapshotFontHeight = 16;

std::uint8_t Clamp255(double value) {
    const int v = static_cast<int>(value);  // truncated towards zero
    return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
}

// Bytes are stored low first by shifting, as BMP requires, whatever the machine's own byte order.
void PutU16(std::uint8_t* at, std::uint16_t v) {
    at[0] = static_cast<std::uint8_t>(v);
    at[1] = static_cast<std::uint8_t>(v >> 8);
}

void PutU32(std::uint8_t* at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// Closes the file on an early return; whoever closes it by hand must set `file` to null to prevent
// a second close.
struct FileCloser {
    std::FILE* file;
    ~FileCloser() {
        if (file) std::fclose(file);
    }
};

}  // namespace

bool ConvertYuvToBgr(const std::uint8_t* picture, std::size_t pictureSize, std::uint8_t* out,
                     std::size_t outSize, int width, int height) {
    if (!picture || !out || !AcceptablePictureSize(width, height)) return false;
    const std::size_t w = static_cast<std::size_t>(width), h = static_cast<std::size_t>(height);
    // A 352 x 288 picture needs 152064 bytes in and 304128 bytes out.
    if (pictureSize < w * h * 3 / 2 || outSize < w * h * 3) return false;
    const std::uint8_t* luma = picture;
    // The Cr plane comes before Cb; exchanging the two would swap the red and blue tints.
    const std::uint8_t* cr = picture + w * h;
    const std::uint8_t* cb = cr + (w / 2) * (h / 2);
    std::uint8_t* pixel = out;
    // Tests before decrementing, so the unsigned counter runs from h - 1 to 0 and the loop ends
    // without using a wrapped value.
    for (std::size_t row = h; row-- > 0;) {
        for (std::size_t i = 0; i < w; ++i) {
            // One chroma sample serves a block of 2 x 2 pixels: columns 4 and 5 of rows 2 and 3
            // all use sample 2 of chroma row 1.
            const std::size_t c = (row / 2) * (w / 2) + i / 2;
            // Luma 16 is black and gives 0; luma 235 with neutral chroma (128) gives 254.9, stored
            // as 254.
            const double a = (luma[row * w + i] - 16) * 1.164;
            const int u = cb[c] - 128, v = cr[c] - 128;
            *pixel++ = Clamp255(a + 2.018 * u);
            *pixel++ = Clamp255(a - 0.38 * u - 0.813 * v);
            *pixel++ = Clamp255(a + 1.159 * v);
        }
    }
    return true;
}

std::size_t BmpRowBytes(int width) {
    // Width 5 needs 15 bytes and gets 16; width 4 needs 12 and gets no padding.
    return (static_cast<std::size_t>(width) * 3 + 3) / 4 * 4;
}

QImage SnapshotImage(const PaneSnapshot& snapshot) {
    const int w = snapshot.width, h = snapshot.height;
    std::vector<std::uint8_t> bgr;
    if (!AcceptablePictureSize(w, h)) return QImage();
    bgr.resize(static_cast<std::size_t>(w) * h * 3);
    if (!ConvertYuvToBgr(snapshot.picture.data(), snapshot.picture.size(), bgr.data(), bgr.size(),
                         w, h))
        return QImage();
    QImage image(w, h, QImage::Format_RGB32);
    if (image.isNull()) return image;
    for (int y = 0; y < h; ++y) {
        // Image row 0 is the top one, which the conversion wrote last.
        const std::uint8_t* from = bgr.data() + static_cast<std::size_t>(h - 1 - y) * w * 3;
        auto* to = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x, from += 3) to[x] = qRgb(from[2], from[1], from[0]);
    }
    QPainter painter(&image);
    const OsdFont font = MakeOsdFont(kSnapshotFontHeight);
    for (const OsdTextItem& slot : snapshot.texts)
        if (slot.Shown()) DrawOsdBandText(painter, font, slot.x, slot.y, slot.text);
    return image;
}

SnapshotSave SaveSnapshotBmp(const std::string& pathUtf8, const PaneSnapshot& snapshot) {
    if (pathUtf8.size() <= 1 || snapshot.Empty()) return SnapshotSave::NothingToSave;
    // The image is made before any file is created, so a picture that cannot be converted leaves
    // nothing on disk.
    const QImage image = SnapshotImage(snapshot);
    if (image.isNull()) return SnapshotSave::NothingToSave;
    const int w = image.width(), h = image.height();
    const std::size_t rowBytes = BmpRowBytes(w);
    const std::uint32_t imageBytes = static_cast<std::uint32_t>(rowBytes * h);

    // Fields not set below stay 0, which for the compression field means plain pixels. For 352 x
    // 288 a row has 1056 bytes, the pixels 304128 and the file 304182.
    std::uint8_t header[kBmpHeaderBytes] = {'B', 'M'};
    PutU32(header + 2, kBmpHeaderBytes + imageBytes);
    PutU32(header + 10, kBmpHeaderBytes);
    PutU32(header + 14, 40);
    PutU32(header + 18, static_cast<std::uint32_t>(w));
    PutU32(header + 22, static_cast<std::uint32_t>(h));  // positive: rows from the bottom up
    PutU16(header + 26, 1);
    PutU16(header + 28, 24);
    PutU32(header + 34, imageBytes);

    OutputFile output(pathUtf8);
    if (!output.Create(nullptr)) return SnapshotSave::CreateFailed;
    // "r+b" opens the file that Create has made and neither creates nor truncates one.
    FileCloser file{std::fopen(output.TemporaryName().c_str(), "r+b")};
    if (!file.file) return SnapshotSave::CreateFailed;
    bool ok = std::fwrite(header, sizeof header, 1, file.file) == 1;
    // The loop fills only the first 3 x width bytes, so the padding keeps the zeros set here.
    std::vector<std::uint8_t> row(rowBytes, 0);
    for (int y = h - 1; ok && y >= 0; --y) {
        const auto* from = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < w; ++x) {
            row[3 * x] = static_cast<std::uint8_t>(qBlue(from[x]));
            row[3 * x + 1] = static_cast<std::uint8_t>(qGreen(from[x]));
            row[3 * x + 2] = static_cast<std::uint8_t>(qRed(from[x]));
        }
        ok = std::fwrite(row.data(), row.size(), 1, file.file) == 1;
    }
    // The flush stands before `&& ok` so that it runs even after a failed write. Buffered data may
    // fail only here or at the close, so both results count.
    ok = std::fflush(file.file) == 0 && ok;
    const bool closed = std::fclose(file.file) == 0;
    // Keeps FileCloser from closing the file again.
    file.file = nullptr;
    // A failed output leaves the file it was to replace as it was.
    return ok && closed && output.PutInPlace(nullptr) ? SnapshotSave::Saved
                                                      : SnapshotSave::WriteFailed;
}
