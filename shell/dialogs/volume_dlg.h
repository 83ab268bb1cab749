// The volume popup: a borderless window with one vertical slider (top 100, bottom 0) and the
// value. A move sets g_volume at once; the popup hides when the user clicks elsewhere or its
// slider loses the focus, and writes Sound.dat at the first hide after a move.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class CTipSliderCtrl;

class CVolumeDlg : public QWidget {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 218;
    static constexpr int kIdSlider = 1200;
    static constexpr int kIdValue = 1201;
    static constexpr int kWidth = 44;
    static constexpr int kHeight = 160;

    // `filePath` is Sound.dat. `toggle` is the button that shows and hides the popup: a press
    // on it while the popup is up only hides the popup.
    CVolumeDlg(QString filePath, QWidget* toggle);

    // The toggle's click: shows the popup with its bottom-left corner at `bottomLeft`, or hides
    // it when it is up.
    void Toggle(const QPoint& bottomLeft);

    void OnVScroll(int position);
    void OnVolumeHide();
    // g_volume into the slider and the label.
    void LoadSoundFile();

    CTipSliderCtrl* Slider() const { return m_slider; }

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

  private:
    QString m_filePath;
    QPointer<QWidget> m_toggle;
    CTipSliderCtrl* m_slider;
    QLabel* m_value;
    bool m_changed = false;
};
