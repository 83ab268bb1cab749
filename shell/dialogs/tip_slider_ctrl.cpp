#include "shell/dialogs/tip_slider_ctrl.h"

#include <QFocusEvent>
#include <QPainter>
#include <QStyleOptionSlider>

CTipSliderCtrl::CTipSliderCtrl(QWidget* parent) : QSlider(Qt::Vertical, parent) {}

void CTipSliderCtrl::focusOutEvent(QFocusEvent* event) {
    QSlider::focusOutEvent(event);
    // A popup's own menus take the focus for a moment; only a real loss hides it.
    if (event->reason() != Qt::PopupFocusReason) emit FocusLost();
}

void CTipSliderCtrl::paintEvent(QPaintEvent*) {
    QStyleOptionSlider option;
    initStyleOption(&option);
    option.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
    if (tickPosition() != NoTicks) option.subControls |= QStyle::SC_SliderTickmarks;
    if (isSliderDown()) option.state |= QStyle::State_Sunken;
    // Drawn as the mirrored slider: the handle stays where it is, the filled side turns over.
    option.upsideDown = !option.upsideDown;
    option.sliderPosition = option.maximum - (option.sliderPosition - option.minimum);
    option.sliderValue = option.maximum - (option.sliderValue - option.minimum);
    QPainter painter(this);
    style()->drawComplexControl(QStyle::CC_Slider, &option, &painter, this);
}
