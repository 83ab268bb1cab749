/*
 * Turns 4:2:0 pictures into 32, 24 or 16-bit pixels with table look-ups, additions and a shift
 * instead of multiplying per pixel. Both entry points end in one size check, which picks a row
 * converter instantiated for the pixel format. That converter looks up the chroma terms per pair
 * of pixels, adds the luma term and sends each sum through the clamp table. The products are
 * scaled by 1024, hence the shift by 10. The tables are the one piece of shared state.
 */
#include "media/video/yuv_to_rgb.h"

#include <cstring>

namespace {

// The five products, one table per coefficient, indexed by the sample value.
struct ConversionTables {
    std::int32_t y[256];    // 1192 (Y - 16)
    std::int32_t crR[256];  // 1187 (Cr - 128)
    std::int32_t cbG[256];  // 389 (Cb - 128)
    std::int32_t crG[256];  // 833 (Cr - 128)
    std::int32_t cbB[256];  // 2066 (Cb - 128)
    // Clamping of a shifted sum to 0..255, indexed by the sum >> 10 plus kClampBias; every
    // sum of the products above falls inside it.
    static constexpr int kClampBias = 512;
    // The largest blue sum is 1192 * 239 + 2066 * 127 = 547270, which shifts to 534 and reads
    // entry 1046; the smallest is -19072 - 264448 = -283520, which shifts to -277 and reads entry
    // 235. Larger coefficients need these bounds worked out again, since the look-up has no range
    // check.
    std::uint8_t clamp[1280];

    ConversionTables() {
        for (int i = 0; i < 1280; ++i) {
            const int v = i - kClampBias;
            clamp[i] = static_cast<std::uint8_t>(v < 0 ? 0 : (v > 255 ? 255 : v));
        }
        for (int i = 0; i < 256; ++i) {
            y[i] = 1192 * (i - 16);
            crR[i] = 1187 * (i - 128);
            cbG[i] = 389 * (i - 128);
            crG[i] = 833 * (i - 128);
            cbB[i] = 2066 * (i - 128);
        }
    }
};

const ConversionTables& Tables() {
    // Built on the first call; C++ makes the initialisation of a local static thread-safe, and the
    // tables are read-only from then on.
    static const ConversionTables tables;
    return tables;
}

struct Chroma {
    std::int32_t r, g, b;
};

inline Chroma ChromaTerms(const ConversionTables& t, std::uint8_t cr, std::uint8_t cb) {
    // Both green products are subtracted, so g carries the whole chroma share of green.
    return {t.crR[cr], -t.cbG[cb] - t.crG[cr], t.cbB[cb]};
}

// One output pixel per format; `out` advances by the pixel's size.
struct Put32 {
    static constexpr int kBytes = 4;
    static void Pixel(std::uint8_t* out, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        std::uint32_t v = r << 16 | g << 8 | b;  // bytes B, G, R, 0 in memory
        // Copied rather than stored through a cast pointer, because out need not be aligned to
        // four bytes.
        std::memcpy(out, &v, 4);
    }
};
struct Put24 {
    static constexpr int kBytes = 3;
    static void Pixel(std::uint8_t* out, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        out[0] = static_cast<std::uint8_t>(b);
        out[1] = static_cast<std::uint8_t>(g);
        out[2] = static_cast<std::uint8_t>(r);
    }
};
struct Put16 {
    static constexpr int kBytes = 2;
    static void Pixel(std::uint8_t* out, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
        std::uint16_t v = PackRgb565(r, g, b);
        // Two single-byte stores put the low byte first and need no alignment.
        out[0] = static_cast<std::uint8_t>(v);
        out[1] = static_cast<std::uint8_t>(v >> 8);
    }
};

template <class Put>
inline void PutPixel(const ConversionTables& t, std::uint8_t* out, std::uint8_t luma,
                     const Chroma& c) {
    // Moving the pointer to the entry for zero lets negative sums index the table directly. With
    // neutral chroma (128, 128), luma 16 gives 0 and luma 235 gives 1192 * 219 >> 10 = 254.
    const std::uint8_t* clamp = t.clamp + ConversionTables::kClampBias;
    const std::int32_t y = t.y[luma];
    Put::Pixel(out, clamp[(y + c.r) >> 10], clamp[(y + c.g) >> 10], clamp[(y + c.b) >> 10]);
}

template <class Put>
void ConvertRows(const std::uint8_t* luma, const std::uint8_t* cr, const std::uint8_t* cb,
                 std::uint8_t* rgb, int width, int height) {
    const ConversionTables& t = Tables();
    const int chromaWidth = width / 2;
    const int wholeSteps = width / 8;
    for (int row = 0; row < height; ++row) {
        const std::uint8_t* yRow = luma + static_cast<std::size_t>(row) * width;
        // Two picture rows share one chroma row: at width 720, rows 4 and 5 both start at chroma
        // offset 2 * 360 = 720.
        const std::size_t chromaRow = static_cast<std::size_t>(row / 2) * chromaWidth;
        const std::uint8_t* crRow = cr + chromaRow;
        const std::uint8_t* cbRow = cb + chromaRow;
        std::uint8_t* out = rgb + static_cast<std::size_t>(row) * width * Put::kBytes;
        // Eight pixels (four chroma pairs) per step.
        for (int step = 0; step < wholeSteps; ++step) {
            for (int k = 0; k < 4; ++k) {
                Chroma c = ChromaTerms(t, crRow[k], cbRow[k]);
                PutPixel<Put>(t, out, yRow[2 * k], c);
                PutPixel<Put>(t, out + Put::kBytes, yRow[2 * k + 1], c);
                out += 2 * Put::kBytes;
            }
            yRow += 8;
            crRow += 4;
            cbRow += 4;
        }
        // The rest of a width that is not a multiple of 8, pixel by pixel.
        for (int x = wholeSteps * 8; x < width; ++x) {
            // The row pointers have already moved past the whole steps, so the chroma index
            // restarts at 0. At width 1366 the steps cover 1360 pixels, and x = 1360 to 1365 reads
            // chroma entries 0, 0, 1, 1, 2, 2.
            const int cx = x / 2 - wholeSteps * 4;
            PutPixel<Put>(t, out, *yRow++, ChromaTerms(t, crRow[cx], cbRow[cx]));
            out += Put::kBytes;
        }
    }
}

}  // namespace

int RgbBytesPerPixel(int renderType) {
    switch (renderType) {
        case RENDER_RGB32:
            return 4;
        case RENDER_GDI24:
            return 3;
        case RENDER_GDI16:
            return 2;
        default:
            return 0;
    }
}

int Yuv420PlanesToRgb(const std::uint8_t* luma, const std::uint8_t* cr, const std::uint8_t* cb,
                      std::uint8_t* rgb, std::size_t rgbSize, int width, int height,
                      int renderType) {
    const int bytes = RgbBytesPerPixel(renderType);
    if (bytes == 0 || !luma || !cr || !cb || !rgb) return 0;
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) return 0;
    // Dividing the buffer size avoids a product that could overflow: 6220800 bytes of 24-bit
    // pixels at width 1920 hold 6220800 / 3 / 1920 = 1080 rows.
    if (rgbSize / bytes / static_cast<std::size_t>(width) < static_cast<std::size_t>(height))
        return 0;
    switch (renderType) {
        case RENDER_RGB32:
            ConvertRows<Put32>(luma, cr, cb, rgb, width, height);
            break;
        case RENDER_GDI24:
            ConvertRows<Put24>(luma, cr, cb, rgb, width, height);
            break;
        // Just RENDER_GDI16 gets here, as types without a pixel size were refused above.
        default:
            ConvertRows<Put16>(luma, cr, cb, rgb, width, height);
            break;
    }
    return 1;
}

int Yuv420ToRgb(const std::uint8_t* picture, std::size_t pictureSize, std::uint8_t* rgb,
                std::size_t rgbSize, int width, int height, int renderType) {
    if (!picture || width <= 0 || height <= 0) return 0;
    const std::size_t lumaSize = static_cast<std::size_t>(width) * height;
    // The two chroma planes add half the luma size: 720 x 576 needs 414720 + 207360 = 622080
    // bytes.
    if (pictureSize < lumaSize + lumaSize / 2) return 0;
    return Yuv420PlanesToRgb(picture, picture + lumaSize, picture + lumaSize + lumaSize / 4, rgb,
                             rgbSize, width, height, renderType);
}
