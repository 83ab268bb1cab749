// What the control tests share: pictures they draw themselves and put in place of resources,
// so that every pixel a control copies is known; mouse events; names for table cases.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>
#include <ostream>
#include <string>

#include "shell/assets/resource_registry.h"

namespace control_fixtures {

inline QImage Solid(int w, int h, QRgb colour) {
    QImage image(w, h, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

// A different colour in every pixel: red and green hold x, blue holds y.
inline QRgb CodeOf(int x, int y) {
    return qRgb(x & 0xFF, (x >> 8) & 0xFF, y & 0xFF);
}

inline QImage Coded(int w, int h) {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) image.setPixel(x, y, CodeOf(x, y));
    return image;
}

// Cells of one colour each, side by side.
inline QImage Cells(int cellWidth, int cellHeight, std::initializer_list<QRgb> colours) {
    QImage image(cellWidth * int(colours.size()), cellHeight, QImage::Format_RGB32);
    int x = 0;
    for (QRgb colour : colours) {
        for (int y = 0; y < cellHeight; ++y)
            for (int i = 0; i < cellWidth; ++i) image.setPixel(x + i, y, colour);
        x += cellWidth;
    }
    return image;
}

// Puts an image in place of a resource for the lifetime of the object.
class Override {
  public:
    Override(int id, const QImage& image) : id_(id) { shell::SetResourceImageOverride(id, image); }
    ~Override() { shell::SetResourceImageOverride(id_, QImage()); }
    Override(const Override&) = delete;
    Override& operator=(const Override&) = delete;

  private:
    int id_;
};

// What the widget paints, as an image of its own size.
inline QImage Painted(QWidget& widget) {
    return widget.grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// Delivers a mouse event to target at a point of its own.
inline void SendMouse(QWidget* target, QEvent::Type type, QPoint at, Qt::MouseButton button,
                      Qt::MouseButtons buttons) {
    QMouseEvent event(type, QPointF(at), QPointF(target->mapToGlobal(at)), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Table cases carry their name first; it names the test and prints the case.
struct CaseName {
    template <typename Case>
    std::string operator()(const testing::TestParamInfo<Case>& info) const {
        return info.param.name;
    }
};

}  // namespace control_fixtures
