#include "shell/dialogs/tip_slider_ctrl.h"

#include <QFocusEvent>

CTipSliderCtrl::CTipSliderCtrl(QWidget* parent) : QSlider(Qt::Vertical, parent) {}

void CTipSliderCtrl::focusOutEvent(QFocusEvent* event) {
    QSlider::focusOutEvent(event);
    // A popup's own menus take the focus for a moment; only a real loss hides it.
    if (event->reason() != Qt::PopupFocusReason) emit FocusLost();
}
