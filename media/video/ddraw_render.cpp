#include "media/video/ddraw_render.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/surface/surface_primary.h"

namespace {

// The GDI path's pixel type for a display depth; depths it does not serve get 32 bits.
RenderType GdiTypeForDepth(int bitsPerPixel) {
    switch (bitsPerPixel) {
        case 24:
            return RENDER_GDI24;
        case 16:
            return RENDER_GDI16;
        default:
            return RENDER_RGB32;
    }
}

}  // namespace

CDDrawRender::CDDrawRender() = default;

CDDrawRender::~CDDrawRender() {
    Release();
    m_width = m_height = 0;
    m_window = nullptr;
}

void CDDrawRender::ReleaseSurfaces() {
    m_offscreen.Release();
    m_back.Release();
    m_gdiBitmap.Release();
}

void CDDrawRender::Release() {
    ReleaseSurfaces();
    m_primary.reset();
    std::vector<std::uint8_t>().swap(m_rgbBuffer);
    ScratchBytes().swap(m_packed);
}

int CDDrawRender::Create(RenderType type, HWND window, int width, int height) {
    Release();
    m_window = window;
    m_primary = platform::PrimarySurface::ForWindow(window);
    if (!m_primary) return 0;
    m_renderType = type;
    // A size that is no picture size makes no surfaces; the first frame brings the real one.
    const bool sized = AcceptablePictureSize(width, height);
    m_width = sized ? width : 0;
    m_height = sized ? height : 0;
    if (sized && !m_gdiMode) {
        // Only running out of memory fails here, as only that would on a real display.
        bool made = type != RENDER_YV12 || m_offscreen.Create(width, height);
        if (made) {
            m_back.Create(width, height);  // without it every YV12 draw gives 0
        } else {
            ReleaseSurfaces();
            m_gdiMode = true;
        }
    }
    if (m_gdiMode) m_renderType = GdiTypeForDepth(m_primary->State().screenDepth);
    m_sourceRect = SurfaceRect{0, 0, m_width, m_height};
    if (sized && RgbBytesPerPixel(m_renderType) > 0) EnsureRgbBuffer(m_renderType);
    return 1;
}

bool CDDrawRender::EnsureRgbBuffer(RenderType type) {
    const std::size_t size = static_cast<std::size_t>(m_width) * m_height * RgbBytesPerPixel(type);
    if (m_rgbBuffer.size() == size) return true;
    try {
        m_rgbBuffer.assign(size, 0);
    } catch (const std::bad_alloc&) {
        std::vector<std::uint8_t>().swap(m_rgbBuffer);
        return false;
    }
    return true;
}

int CDDrawRender::SetDrawCallback(DrawCallback callback, void* user) {
    m_drawCallback = callback;
    m_callbackUser = user;
    return 1;
}

void CDDrawRender::SetSourceRect(int left, int top, int right, int bottom) {
    SurfaceRect r{std::max(left, 0), std::max(top, 0), std::min(right, m_width),
                  std::min(bottom, m_height)};
    if (left >= right || top >= bottom || r.Width() <= 0 || r.Height() <= 0)
        ResetSourceRect();
    else
        m_sourceRect = r;
}

void CDDrawRender::ResetSourceRect() {
    m_sourceRect = SurfaceRect{0, 0, m_width, m_height};
}

int CDDrawRender::DisplayFrame(const std::uint8_t* luma, const std::uint8_t* cr,
                               const std::uint8_t* cb, int width, int height, int aspectMode) {
    return DisplayPlanes(PicturePlanes{luma, cr, cb, width, width / 2, width, height}, aspectMode);
}

int CDDrawRender::DisplayPlanes(const PicturePlanes& planes, int aspectMode) {
    const int width = planes.width, height = planes.height;
    if (planes.Empty() || !AcceptablePictureSize(width, height)) return 0;
    m_aspectMode = aspectMode;
    if (width != m_width || height != m_height) Create(m_renderType, m_window, width, height);
    if (!m_primary) return 0;
    const platform::PaneState pane = m_primary->State();
    if (!pane.alive || !pane.visible) return 0;

    const bool onPrimary = pane.left < pane.screenWidth && pane.top < pane.screenHeight;
    if (onPrimary) {
        if (m_renderType == RENDER_YV12 && !m_gdiMode) return DrawYv12(planes);
        // The buffer may have been sized for a frame drawn off the primary screen.
        if (RgbBytesPerPixel(m_renderType) == 0 || !ToRgb(planes, m_renderType)) return 0;
        if (m_renderType == RENDER_RGB32 && !m_gdiMode)
            return DrawRgb(m_rgbBuffer.data(), m_rgbBuffer.size());
        return DrawGdi(m_rgbBuffer.data(), m_rgbBuffer.size(), m_renderType);
    }
    // A window on another monitor is always drawn through the GDI path.
    const RenderType type = GdiTypeForDepth(pane.screenDepth);
    if (!ToRgb(planes, type)) return 0;
    return DrawGdi(m_rgbBuffer.data(), m_rgbBuffer.size(), type);
}

bool CDDrawRender::ToRgb(const PicturePlanes& planes, RenderType type) {
    if (!EnsureRgbBuffer(type)) return false;
    PicturePlanes packed = planes;
    if (!planes.Packed()) {
        try {
            m_packed.resize(planes.PackedBytes());
        } catch (const std::bad_alloc&) {
            return false;
        }
        planes.PackTo(m_packed.data());
        packed = PackedPlanes(m_packed.data(), planes.width, planes.height);
    }
    return Yuv420PlanesToRgb(packed.luma, packed.cr, packed.cb, m_rgbBuffer.data(),
                             m_rgbBuffer.size(), packed.width, packed.height, type) != 0;
}

SurfaceRect CDDrawRender::Destination(const platform::PaneState& pane) {
    // The pane repaints its bars with every picture, so a change of mode needs no erase.
    m_lastAspectMode = m_aspectMode;
    const SurfaceRect client{pane.left, pane.top, pane.left + pane.width, pane.top + pane.height};
    return FitToAspect(client, m_aspectMode);
}

int CDDrawRender::PresentToPane(platform::PictureSurface& picture, SurfaceRect source,
                                SurfaceRect destination, const platform::PaneState& pane,
                                bool clip) {
    if (clip) ClipToScreen(source, destination, pane.screenWidth, pane.screenHeight);
    // From screen to pane coordinates.
    destination.left -= pane.left;
    destination.right -= pane.left;
    destination.top -= pane.top;
    destination.bottom -= pane.top;
    return m_primary->Present(picture, source, destination, pane.width, pane.height) ? 1 : 0;
}

int CDDrawRender::DrawYv12(const std::uint8_t* luma, const std::uint8_t* cr, const std::uint8_t* cb,
                           int width, int height) {
    return DrawYv12(PicturePlanes{luma, cr, cb, width, width / 2, width, height});
}

int CDDrawRender::DrawYv12(const PicturePlanes& planes) {
    const int width = planes.width, height = planes.height;
    if (width != m_width || height != m_height) Create(m_renderType, m_window, width, height);
    if (!m_primary || !m_offscreen.IsCreated() || !m_back.IsCreated() || planes.Empty()) return 0;
    if (m_offscreen.Width() != width || m_offscreen.Height() != height) return 0;

    const platform::PaneState pane = m_primary->State();
    if (!pane.alive) return 0;
    const SurfaceRect destination = Destination(pane);
    // The conversion reads the decoder's planes in place: in memory, a copy into the
    // off-screen surface first would only cost time.
    if (!m_back.BlitFromPlanes(planes.luma, planes.cr, planes.cb, planes.lumaPitch,
                               planes.chromaPitch, width, height))
        return 0;
    m_back.Paint(m_drawCallback, m_callbackUser);
    return PresentToPane(m_back, m_sourceRect, destination, pane, true);
}

int CDDrawRender::DrawGdi(const std::uint8_t* rgb, std::size_t rgbSize, RenderType type) {
    if (!m_primary) return 1;  // no window to draw into
    const platform::PaneState pane = m_primary->State();
    if (!pane.alive) return 1;
    const int bits = RgbBytesPerPixel(type) * 8;
    if (bits == 0) return 0;
    if (m_gdiBitmap.Width() != m_width || m_gdiBitmap.Height() != m_height)
        m_gdiBitmap.Create(m_width, m_height);
    if (!m_gdiBitmap.LoadPacked(rgb, rgbSize, bits)) return 0;
    const SurfaceRect destination = Destination(pane);
    m_gdiBitmap.Paint(m_drawCallback, m_callbackUser);
    return PresentToPane(m_gdiBitmap, m_sourceRect, destination, pane, false);
}

int CDDrawRender::DrawRgb(const std::uint8_t* rgb, std::size_t rgbSize) {
    if (!m_primary || !m_back.IsCreated()) return 0;
    const platform::PaneState pane = m_primary->State();
    if (!pane.alive || !m_back.LoadPacked(rgb, rgbSize, 32)) return 0;
    m_back.Paint(m_drawCallback, m_callbackUser);
    // The whole picture into the whole client area: no aspect fitting, no zoom.
    const SurfaceRect whole{0, 0, m_width, m_height};
    const SurfaceRect client{pane.left, pane.top, pane.left + pane.width, pane.top + pane.height};
    return PresentToPane(m_back, whole, client, pane, true);
}
