/*
 * Allocates the planar and the 32-bit picture memory and fills the latter, either through a
 * libswscale conversion from YV12 planes or by unpacking packed RGB rows. Both surfaces count as
 * created while their width is above zero, so a failed Create leaves them released. The 32-bit
 * pixels sit in a QImage that SwapImage may trade for one of another size, which is why each
 * conversion, load and paint goes through EnsureImage before touching pixels.
 */
#include "platform/surface/surface.h"

#include <QImage>
#include <cstring>
#include <new>

#include "platform/vector_state.h"

extern "C" {
#include <libswscale/swscale.h>
}

namespace platform {

namespace {

constexpr int kPitchAlign = 64;

// Repeats the top bits in the freed low bits so that the range ends map exactly: 31 becomes 248 |
// 7 = 255, and 0 stays 0.
inline std::uint8_t Expand5(unsigned v) {
    return static_cast<std::uint8_t>(v << 3 | v >> 2);
}
inline std::uint8_t Expand6(unsigned v) {
    return static_cast<std::uint8_t>(v << 2 | v >> 4);
}

}  // namespace

bool Yv12Surface::Create(int width, int height) {
    Release();
    if (width <= 0 || height <= 0 || width % 2 || height % 2) return false;
    // Rounds up to a multiple of 64: a width of 720 gives 783 / 64 = 12, so a pitch of 768.
    const int pitch = (width + kPitchAlign - 1) / kPitchAlign * kPitchAlign;
    try {
        // Luma takes pitch * height bytes and each chroma plane a quarter of that, hence 3 / 2.
        bits_.assign(static_cast<std::size_t>(pitch) * height * 3 / 2, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    width_ = width;
    height_ = height;
    pitch_ = pitch;
    return true;
}

void Yv12Surface::Release() {
    // Swapping with an empty vector gives the memory back; clear() would keep the capacity.
    std::vector<std::uint8_t>().swap(bits_);
    width_ = height_ = pitch_ = 0;
}

// The scaler context outlives Release, so a surface created again at the same size can reuse it.
struct PictureSurface::Impl {
    QImage image;
    SwsContext* sws = nullptr;
    ~Impl() { sws_freeContext(sws); }
};

PictureSurface::PictureSurface() : impl_(std::make_unique<Impl>()) {}
PictureSurface::~PictureSurface() = default;

bool PictureSurface::Create(int width, int height) {
    Release();
    if (width <= 0 || height <= 0) return false;
    // EnsureImage reads these, so they are set first and cleared again if it fails.
    width_ = width;
    height_ = height;
    if (EnsureImage()) return true;
    Release();
    return false;
}

void PictureSurface::Release() {
    impl_->image = QImage();
    width_ = height_ = 0;
}

bool PictureSurface::EnsureImage() {
    QImage& img = impl_->image;
    if (img.isNull() || img.width() != width_ || img.height() != height_ ||
        img.format() != QImage::Format_RGB32)
        img = QImage(width_, height_, QImage::Format_RGB32);  // null without memory
    return !img.isNull() && img.bits() != nullptr;            // bits() also un-shares
}

bool PictureSurface::BlitFrom(const Yv12Surface& source) {
    if (source.Width() != width_ || source.Height() != height_) return false;
    return BlitFromPlanes(source.Luma(), source.Cr(), source.Cb(), source.Pitch(),
                          source.Pitch() / 2, width_, height_);
}

bool PictureSurface::BlitFromPlanes(const std::uint8_t* luma, const std::uint8_t* cr,
                                    const std::uint8_t* cb, int lumaPitch, int chromaPitch,
                                    int width, int height) {
    if (!IsCreated() || width != width_ || height != height_ || !luma || !cr || !cb) return false;
    if (lumaPitch < width || chromaPitch < width / 2) return false;
    if (!EnsureImage()) return false;
    SwsContext* before = impl_->sws;
    impl_->sws =
        sws_getCachedContext(impl_->sws, width_, height_, AV_PIX_FMT_YUV420P, width_, height_,
                             AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (!impl_->sws) return false;
    if (impl_->sws != before) {
        const int* bt601 = sws_getCoefficients(SWS_CS_ITU601);
        // The source range 0 is studio and the destination range 1 is full; brightness 0 and 1 <<
        // 16, which is 1.0 in 16.16 fixed point, leave the picture unadjusted.
        sws_setColorspaceDetails(impl_->sws, bt601, 0, bt601, 1, 0, 1 << 16, 1 << 16);
    }
    // libswscale's planar order is Y, U (Cb), V (Cr).
    const std::uint8_t* planes[3] = {luma, cb, cr};
    const int pitches[3] = {lumaPitch, chromaPitch, chromaPitch};
    QImage& img = impl_->image;
    std::uint8_t* out[1] = {img.bits()};
    const int outPitch[1] = {static_cast<int>(img.bytesPerLine())};
    ClearUpperVectorState();
    return sws_scale(impl_->sws, planes, pitches, 0, height_, out, outPitch) == height_;
}

bool PictureSurface::LoadPacked(const std::uint8_t* rgb, std::size_t size, int bitsPerPixel) {
    if (!IsCreated() || !rgb) return false;
    const int bytes = bitsPerPixel / 8;
    if (bitsPerPixel != 32 && bitsPerPixel != 24 && bitsPerPixel != 16) return false;
    const std::size_t rowBytes = static_cast<std::size_t>(width_) * bytes;
    // Dividing avoids an overflowing product: 10 x 4 at 24 bits has 30-byte rows, so 119 bytes
    // hold only 3 and are refused.
    if (size / rowBytes < static_cast<std::size_t>(height_)) return false;
    if (!EnsureImage()) return false;
    QImage& img = impl_->image;
    for (int y = 0; y < height_; ++y) {
        const std::uint8_t* in = rgb + rowBytes * y;
        auto* out = reinterpret_cast<std::uint32_t*>(img.scanLine(y));
        for (int x = 0; x < width_; ++x, in += bytes) {
            std::uint32_t r, g, b;
            if (bytes == 2) {
                // Low byte first: bytes 00 F8 make 0xF800, whose top five bits are 31, so red
                // becomes 255.
                unsigned v = in[0] | in[1] << 8;
                r = Expand5(v >> 11);
                g = Expand6(v >> 5 & 0x3F);
                b = Expand5(v & 0x1F);
            } else {
                b = in[0];
                g = in[1];
                r = in[2];
            }
            out[x] = 0xFF000000u | r << 16 | g << 8 | b;
        }
    }
    return true;
}

void PictureSurface::Paint(SurfacePaintFn paint, void* user) {
    if (!paint || !IsCreated() || !EnsureImage()) return;
    // The context lives for this call only and ends its painter on leaving, so the callback must
    // not keep the pointer.
    SurfaceDc dc(impl_->image);
    paint(&dc, user);
}

void PictureSurface::SwapImage(QImage& other) {
    // The sizes are not compared here; the next EnsureImage replaces an image that does not fit.
    impl_->image.swap(other);
}

}  // namespace platform
