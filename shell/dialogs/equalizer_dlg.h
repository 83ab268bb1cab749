// The equalizer dialog: the switch, the preamplifier and ten octave bands. It edits the values
// in memory (g_eqEnabled, g_eqBands), hands every slider move to the running filters at once
// through the caller's live update, and writes Equalizer.dat when it ends, whichever way.
#pragma once

#include <QDialog>
#include <functional>

#include "media/audio/equalizer.h"

class QCheckBox;
class QLabel;
class QSlider;

class CEqualizerDlg : public QDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 217;
    static constexpr int kIdSwitch = 1164;
    static constexpr int kIdPreampSlider = 1165;
    static constexpr int kIdPreampValue = 1166;
    static constexpr int kIdFirstBandSlider = 1167;  // 1167 .. 1176
    static constexpr int kIdFirstFrequency = 1177;   // 1177 .. 1186
    static constexpr int kIdFirstBandValue = 1187;   // 1187 .. 1196
    static constexpr int kIdPreampLabel = 1198;

    // `applyLive` hands g_eqBands to every running filter; `filePath` is Equalizer.dat.
    CEqualizerDlg(QWidget* parent, std::function<void()> applyLive, QString filePath);

    void OnToggleEqualizer();
    // A move of slider `index` (0 the preamplifier, 1..10 the bands) to `position`.
    void OnVScroll(int index, int position);
    void ShowBandValue(double db, int index);
    void LoadEqualizerToDialog();
    // False when the file could not be written (the failure is told).
    bool SaveEqualizerFile();

    // Slider `index` (0 the preamplifier, 1..10 the bands).
    QSlider* Slider(int index) const { return m_sliders[index]; }

  protected:
    void done(int result) override;

  private:
    void EnableSliders(bool on);

    std::function<void()> m_applyLive;
    QString m_filePath;
    QCheckBox* m_switch;
    QSlider* m_sliders[kEqSettingCount] = {};
    QLabel* m_values[kEqSettingCount] = {};
    bool m_saved = false;
};
