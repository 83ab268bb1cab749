// The device context handed to drawing callbacks: the picture-sized image being drawn, so
// whatever is drawn through it is scaled with the picture. Its painter is begun only when a
// callback asks for it, and ended with the context: a picture with nothing drawn over it, or
// with ready-made images copied onto its pixels, costs no painter.
#pragma once

#include <QImage>
#include <QPainter>
#include <optional>

namespace platform {

class SurfaceDc {
  public:
    explicit SurfaceDc(QImage& image) : image_(image) {}
    SurfaceDc(const SurfaceDc&) = delete;
    SurfaceDc& operator=(const SurfaceDc&) = delete;

    // The pixels themselves, for copies that need no painter.
    QImage& Image() { return image_; }
    QPainter& Painter() {
        if (!painter_) painter_.emplace(&image_);
        return *painter_;
    }

  private:
    QImage& image_;
    std::optional<QPainter> painter_;
};

}  // namespace platform

using HDC = platform::SurfaceDc*;
