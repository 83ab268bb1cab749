// The skinned slider's thumb: a child window of the slider that shows one cell of its strip
// (0 normal, 1 hover, 2 pressed) and hands its mouse input on to the slider, so that the
// slider's own logic drags the position.
#pragma once

#include <QWidget>
#include <memory>

#include "shell/controls/image_strip.h"

class CSkinSliderThumb : public QWidget {
    Q_OBJECT
  public:
    explicit CSkinSliderThumb(QWidget* parent = nullptr);
    ~CSkinSliderThumb() override;

    // Replaces the strip and moves the thumb to (0, 0) with the cell's size.
    void SetStrip(int bitmapId, int cellWidth, int cellHeight);
    // Mouse input goes on to the parent as well, in the parent's coordinates.
    void SetForwardToParent(bool forward) { m_forward = forward; }

    int IsPressed() const { return m_pressed; }
    void SetPressed(int pressed) { m_pressed = pressed; }
    int Frame() const { return m_frame; }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

  private:
    void OnMouseHover();
    void Forward(QMouseEvent* event);
    int FrameCount() const { return m_strip ? m_strip->FrameCount() : 0; }

    int m_pressed = 0;
    int m_frame = 0;
    std::unique_ptr<CImageStrip> m_strip;
    bool m_forward = false;
    bool m_tracking = false;
};
