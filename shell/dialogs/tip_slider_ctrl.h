// The volume popup's vertical slider: it tells its popup when it loses the keyboard focus, which
// is how the popup hides when the user turns elsewhere, and fills its groove below the handle.
#pragma once

#include <QSlider>

class CTipSliderCtrl : public QSlider {
    Q_OBJECT
  public:
    explicit CTipSliderCtrl(QWidget* parent = nullptr);

  Q_SIGNALS:
    void FocusLost();

  protected:
    void focusOutEvent(QFocusEvent* event) override;
    // The groove is filled from the far end up to the handle: with position 0 at the top (the
    // loudest), the fill shows the level below the handle, not the part above it.
    void paintEvent(QPaintEvent* event) override;
};
