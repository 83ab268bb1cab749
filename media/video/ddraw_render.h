// The video renderer of one window. Called on a worker thread; it never touches the
// window's widget: finished pictures are presented to the window's primary surface, which
// the window paints on the UI thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "media/core/scratch_bytes.h"
#include "media/video/ddraw_render_geometry.h"
#include "media/video/picture_planes.h"
#include "media/video/yuv_to_rgb.h"
#include "platform/surface/surface.h"
#include "platform/surface/surface_dc.h"
#include "platform/win_types.h"

namespace platform {
class PrimarySurface;
struct PaneState;
}  // namespace platform

// Called once per drawn frame after the picture is in place and before it is shown; the
// device context covers the picture at its own resolution.
typedef void (*DrawCallback)(HDC dc, void* user);

class CDDrawRender {
  public:
    CDDrawRender();
    virtual ~CDDrawRender();
    CDDrawRender(const CDDrawRender&) = delete;
    CDDrawRender& operator=(const CDDrawRender&) = delete;

    // 1; 0 when the window is null or not a live video window.
    int Create(RenderType type, HWND window, int width, int height);
    void Release();
    int SetDrawCallback(DrawCallback callback, void* user);
    // Planes as the decoder gives them (luma, Cr, Cb; the chroma planes width / 2 bytes per
    // row); aspect mode 0 fills the window, 1 fits 4:3, 2 fits 16:9. 1 when drawn.
    int DisplayFrame(const std::uint8_t* luma, const std::uint8_t* cr, const std::uint8_t* cb,
                     int width, int height, int aspectMode);
    // The same for planes with rows of any pitch, read where they lie.
    int DisplayPlanes(const PicturePlanes& planes, int aspectMode);
    void SetSourceRect(int left, int top, int right, int bottom);
    void ResetSourceRect();

    int DrawYv12(const std::uint8_t* luma, const std::uint8_t* cr, const std::uint8_t* cb,
                 int width, int height);
    int DrawYv12(const PicturePlanes& planes);
    int DrawGdi(const std::uint8_t* rgb, std::size_t rgbSize, RenderType type);
    int DrawRgb(const std::uint8_t* rgb, std::size_t rgbSize);

    RenderType GetRenderType() const { return m_renderType; }
    bool IsGdiMode() const { return m_gdiMode; }
    int PictureWidth() const { return m_width; }
    int PictureHeight() const { return m_height; }
    SurfaceRect SourceRect() const { return m_sourceRect; }

  private:
    void ReleaseSurfaces();
    bool EnsureRgbBuffer(RenderType type);
    // Converts the planes for the packed-pixel paths, which read rows without gaps.
    bool ToRgb(const PicturePlanes& planes, RenderType type);
    SurfaceRect Destination(const platform::PaneState& pane);
    int PresentToPane(platform::PictureSurface& picture, SurfaceRect source,
                      SurfaceRect destination, const platform::PaneState& pane, bool clip);

    DrawCallback m_drawCallback = nullptr;
    void* m_callbackUser = nullptr;
    std::shared_ptr<platform::PrimarySurface> m_primary;
    platform::Yv12Surface m_offscreen;
    platform::PictureSurface m_back;       // back surface of the DirectDraw-like path
    platform::PictureSurface m_gdiBitmap;  // memory bitmap of the GDI path
    int m_width = 0, m_height = 0;
    HWND m_window = nullptr;
    SurfaceRect m_sourceRect;
    int m_aspectMode = 0;
    int m_lastAspectMode = 0;
    RenderType m_renderType = RENDER_YV12;
    bool m_gdiMode = false;
    std::vector<std::uint8_t> m_rgbBuffer;
    ScratchBytes m_packed;  // pitched planes packed for the packed-pixel paths
};
