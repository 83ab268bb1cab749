/*
 * Builds a row of vertical sliders, the preamplifier in column 0 and the bands after it, and keeps
 * them in step with g_eqEnabled and g_eqBands. One index serves a slider, its value label and its
 * g_eqBands entry. The constructor creates the controls before it loads the stored values into
 * them. After that a slider move goes through OnVScroll to ShowBandValue, which stores and shows
 * the dB value, and then to the live update; done() writes the file.
 */
#include "shell/dialogs/equalizer_dlg.h"

#include <QCheckBox>
#include <QLabel>
#include <QPalette>
#include <QSlider>
#include <algorithm>

#include "shell/audio_settings.h"
#include "shell/dialogs/output_folder.h"
#include "shell/lang_text.h"
#include "shell/main_page.h"

namespace {

constexpr int kColumnWidth = 50;
constexpr int kLeft = 12;
constexpr int kValueTop = 40;
constexpr int kSliderTop = 62;
constexpr int kSliderHeight = 200;
constexpr int kFrequencyTop = 268;

const char* const kFrequencies[kEqBandCount] = {"31.25", "62.5", "125", "250", "500",
                                                "1K",    "2K",   "4K",  "8K",  "16K"};

QLabel* MakeLabel(QWidget* parent, int id, int left, int width, int top) {
    auto* label = new QLabel(parent);
    label->setObjectName(QString::number(id));
    label->setAlignment(Qt::AlignCenter);
    label->setGeometry(left, top, width, 20);
    return label;
}

}  // namespace

CEqualizerDlg::CEqualizerDlg(QWidget* parent, std::function<void()> applyLive, QString filePath)
    : QDialog(parent), m_applyLive(std::move(applyLive)), m_filePath(std::move(filePath)) {
    setObjectName(QString::number(kDialogId));
    // The preamplifier's column is as wide as its label needs in the language shown (the
    // band columns keep their width), so that no language's word is cut.
    const QString preampText = GetLangText(QStringLiteral("T_PreAmplifier"));
    // A label text 62 pixels wide gives a column of 70; one of 30 gives 38, which is raised to 50.
    const int preampWidth = std::max(kColumnWidth, fontMetrics().horizontalAdvance(preampText) + 8);
    // With preampWidth 70, column 0 starts at 12, column 1 at 82 and column 2 at 132.
    auto columnLeft = [&](int i) {
        return i == 0 ? kLeft : kLeft + preampWidth + (i - 1) * kColumnWidth;
    };
    auto columnWidth = [&](int i) { return i == 0 ? preampWidth : kColumnWidth; };
    setFixedSize(2 * kLeft + preampWidth + (kEqSettingCount - 1) * kColumnWidth, 300);
    setModal(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, kPageBackground);
    colours.setColor(QPalette::WindowText, kPageText);
    setPalette(colours);
    setAutoFillBackground(true);

    m_switch = new QCheckBox(this);
    m_switch->setObjectName(QString::number(kIdSwitch));
    m_switch->setGeometry(kLeft + 4, 10, 200, 22);
    connect(m_switch, &QCheckBox::clicked, this, &CEqualizerDlg::OnToggleEqualizer);
    for (int i = 0; i < kEqSettingCount; ++i) {
        auto* slider = new QSlider(Qt::Vertical, this);
        slider->setObjectName(
            QString::number(i == 0 ? kIdPreampSlider : kIdFirstBandSlider + i - 1));
        slider->setGeometry(columnLeft(i) + (columnWidth(i) - 24) / 2, kSliderTop, 24,
                            kSliderHeight);
        slider->setRange(0, kEqSliderMax);
        slider->setPageStep(1);
        slider->setSingleStep(1);
        slider->setInvertedAppearance(true);  // position 0 (+20 dB) at the top
        // With 0 at the top, Up and Page Up have to lower the position; without inverted controls
        // they would move the handle down.
        slider->setInvertedControls(true);
        // Set before valueChanged is connected, so this starting value does not reach OnVScroll
        // and overwrite g_eqBands.
        slider->setValue(i == 0 ? EqSliderPosFromDb(kEqDefaultPreampDb) : kEqSliderZero);
        connect(slider, &QSlider::valueChanged, this,
                [this, i](int position) { OnVScroll(i, position); });
        m_sliders[i] = slider;
        m_values[i] = MakeLabel(this, i == 0 ? kIdPreampValue : kIdFirstBandValue + i - 1,
                                columnLeft(i), columnWidth(i), kValueTop);
        QLabel* below = MakeLabel(this, i == 0 ? kIdPreampLabel : kIdFirstFrequency + i - 1,
                                  columnLeft(i), columnWidth(i), kFrequencyTop);
        below->setText(i == 0 ? preampText : QString::fromLatin1(kFrequencies[i - 1]));
    }
    setWindowTitle(GetLangText(QStringLiteral("T_Adjustment")));
    m_switch->setText(GetLangText(QStringLiteral("T_Open")));
    LoadEqualizerToDialog();
    EnableSliders(g_eqEnabled != 0);
}

// The values in memory (loaded from Equalizer.dat at start and kept since) into the controls.
void CEqualizerDlg::LoadEqualizerToDialog() {
    m_switch->setChecked(g_eqEnabled != 0);
    for (int i = 0; i < kEqSettingCount; ++i) {
        const double db = g_eqBands[i].load();
        // Unblocked, setValue could run OnVScroll, which writes the dB value converted from the
        // slider's whole-number position over the stored one and calls the live update.
        const QSignalBlocker quiet(m_sliders[i]);
        m_sliders[i]->setValue(EqSliderPosFromDb(db));
        m_values[i]->setText(EqValueText(db));
    }
}

void CEqualizerDlg::EnableSliders(bool on) {
    for (QSlider* slider : m_sliders) slider->setEnabled(on);
}

void CEqualizerDlg::OnToggleEqualizer() {
    g_eqEnabled = m_switch->isChecked() ? 1 : 0;
    EnableSliders(m_switch->isChecked());
}

void CEqualizerDlg::OnVScroll(int index, int position) {
    if (index < 0 || index >= kEqSettingCount) return;
    // The value must be in g_eqBands before the live update, which hands that array to the
    // filters. An empty m_applyLive is skipped, since calling it would throw.
    ShowBandValue(EqDbFromSliderPos(position), index);
    if (m_applyLive) m_applyLive();
}

void CEqualizerDlg::ShowBandValue(double db, int index) {
    g_eqBands[index] = db;
    m_values[index]->setText(EqValueText(db));
}

bool CEqualizerDlg::SaveEqualizerFile() {
    // The :: is needed because this method's own name hides the free function.
    if (::SaveEqualizerFile(m_filePath)) return true;
    WarnSettingsNotSaved(this, m_filePath);
    return false;
}

// Every way out (close box, Escape, the caller's end) comes here once.
void CEqualizerDlg::done(int result) {
    if (!m_saved) {
        // Set before the write, so that a done() arriving during the save or its warning does not
        // save again. A failed save does not keep the dialog open.
        m_saved = true;
        SaveEqualizerFile();
    }
    QDialog::done(result);
}
