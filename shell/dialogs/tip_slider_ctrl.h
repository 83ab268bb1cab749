// The volume popup's vertical slider: it tells its popup when it loses the keyboard focus, which
// is how the popup hides when the user turns elsewhere.
#pragma once

#include <QSlider>

class CTipSliderCtrl : public QSlider {
    Q_OBJECT
  public:
    explicit CTipSliderCtrl(QWidget* parent = nullptr);

  signals:
    void FocusLost();

  protected:
    void focusOutEvent(QFocusEvent* event) override;
};
