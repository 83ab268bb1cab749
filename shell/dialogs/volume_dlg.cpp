#include "shell/dialogs/volume_dlg.h"

#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPalette>
#include <QWindow>

#include "shell/audio_settings.h"
#include "shell/dialogs/output_folder.h"
#include "shell/dialogs/tip_slider_ctrl.h"
#include "shell/main_page.h"

CVolumeDlg::CVolumeDlg(QString filePath, QWidget* toggle)
    : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint),
      m_filePath(std::move(filePath)),
      m_toggle(toggle) {
    setObjectName(QString::number(kDialogId));
    setFixedSize(kWidth, kHeight);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kPageBackground);
    colours.setColor(QPalette::WindowText, kPageText);
    setPalette(colours);
    setAutoFillBackground(true);
    m_value = new QLabel(this);
    m_value->setObjectName(QString::number(kIdValue));
    m_value->setAlignment(Qt::AlignCenter);
    m_value->setGeometry(0, 4, kWidth, 18);
    m_slider = new CTipSliderCtrl(this);
    m_slider->setObjectName(QString::number(kIdSlider));
    m_slider->setGeometry((kWidth - 24) / 2, 26, 24, kHeight - 32);
    m_slider->setRange(0, kMaxVolume);
    m_slider->setPageStep(1);
    m_slider->setSingleStep(1);
    m_slider->setInvertedAppearance(true);  // position 0 (volume 100) at the top
    m_slider->setInvertedControls(true);
    m_slider->setFocusPolicy(Qt::StrongFocus);
    m_value->setText(QStringLiteral("100"));
    LoadSoundFile();
    connect(m_slider, &QSlider::valueChanged, this, &CVolumeDlg::OnVScroll);
    connect(m_slider, &CTipSliderCtrl::FocusLost, this, &CVolumeDlg::OnVolumeHide);
}

void CVolumeDlg::LoadSoundFile() {
    const int volume = GetVolume();
    const QSignalBlocker quiet(m_slider);
    m_slider->setValue(kMaxVolume - volume);
    m_value->setText(QString::number(volume));
}

void CVolumeDlg::Toggle(const QPoint& bottomLeft) {
    if (isVisible()) {
        OnVolumeHide();
        return;
    }
    LoadSoundFile();
    move(bottomLeft.x(), bottomLeft.y() - height());
    show();
    raise();
    activateWindow();
    m_slider->setFocus(Qt::PopupFocusReason);
}

void CVolumeDlg::OnVScroll(int position) {
    g_volume = kMaxVolume - position;
    m_value->setText(QString::number(kMaxVolume - position));
    m_changed = true;
}

void CVolumeDlg::OnVolumeHide() {
    if (isVisible()) hide();  // the hide saves
}

// A press outside the popup takes it down and is then handed on to the widget under it (a
// pane is selected, a tab shown), except on the toggle: its click would show the popup again
// at once. The window system does not hand such a press on by itself, so it is sent again to
// the window under it at once, ahead of its release.
void CVolumeDlg::mousePressEvent(QMouseEvent* event) {
    const QPoint global = event->globalPosition().toPoint();
    const bool outside = !rect().contains(event->position().toPoint());
    const bool onToggle = m_toggle && m_toggle->rect().contains(m_toggle->mapFromGlobal(global));
    setAttribute(Qt::WA_NoMouseReplay, true);
    QWidget::mousePressEvent(event);
    if (!outside || onToggle || isVisible()) return;
    QWidget* under = QApplication::widgetAt(global);
    QWindow* target = under ? under->window()->windowHandle() : nullptr;
    if (!target || QApplication::activeModalWidget()) return;
    const QPointF local = target->mapFromGlobal(event->globalPosition());
    QMouseEvent press(QEvent::MouseButtonPress, local, local, event->globalPosition(),
                      event->button(), event->buttons(), event->modifiers(),
                      event->pointingDevice());
    QCoreApplication::sendEvent(target, &press);
}

void CVolumeDlg::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!m_changed) return;
    m_changed = false;
    if (!SaveSoundFile(m_filePath)) WarnSettingsNotSaved(nullptr, m_filePath);
}
