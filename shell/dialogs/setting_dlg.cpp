/*
 * Shows the stored settings as controls and writes changes back by two routes. The switches change
 * their globals on a click, the two mode switches only after a question, while TakeFields reads
 * the folder and file type from the controls as the dialog ends. A normal close runs OnClose,
 * which takes the fields and saves. A confirmed mode change takes them in ConfirmRestart, ends the
 * dialog directly and leaves a flag that RunSettingDialog reads to restart the player.
 */
#include "shell/dialogs/setting_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "media/stream/gps_offset.h"
#include "platform/user_prompts.h"
#include "shell/dialogs/output_folder.h"
#include "shell/dialogs/path_dialog_parts.h"
#include "shell/lang_text.h"
#include "shell/main_host.h"
#include "shell/settings.h"

namespace {

constexpr int kWidth = 380;
constexpr int kHeight = 262;
constexpr int kCheckLeft = 20;
constexpr int kLabelLeft = 44;
constexpr int kRowHeight = 24;

QString Lang(const char* key) {
    return GetLangText(QString::fromLatin1(key));
}

}  // namespace

CSettingDlg::CSettingDlg(QWidget* parent) : CPathDialog(parent) {
    setObjectName(QString::number(kDialogId));
    setFixedSize(kWidth, kHeight);
    OnInitDialog();
}

void CSettingDlg::OnInitDialog() {
    MakePathControls(kIdPathEdit, kIdBrowse);

    m_formatGroup = new QGroupBox(this);
    m_formatGroup->setObjectName(QString::number(kIdFormatGroup));
    m_formatGroup->setGeometry(14, 50, 352, 60);
    m_formatCombo = new QComboBox(this);
    m_formatCombo->setObjectName(QString::number(kIdFormatCombo));
    m_formatCombo->setGeometry(28, 74, 140, 24);

    struct Switch {
        QCheckBox** box;
        int id;
        int labelId;
        const char* key;
        void (CSettingDlg::*handler)();
    };
    const Switch switches[] = {
        {&m_gpsOverlay, kIdGpsOverlay, kIdGpsOverlayLabel, "T_SHOWGPSINFO",
         &CSettingDlg::OnToggleGpsOverlay},
        {&m_convertGps, kIdConvertGps, kIdConvertGpsLabel, "T_ConvertGPS",
         &CSettingDlg::OnToggleConvertGps},
        {&m_imageMode, kIdImageMode, kIdImageModeLabel, "T_VideoMode",
         &CSettingDlg::OnToggleImageMode},
        {&m_playMode, kIdPlayMode, kIdPlayModeLabel, "T_PlayMode", &CSettingDlg::OnTogglePlayMode},
        {&m_gsensor, kIdGsensor, kIdGsensorLabel, "T_Gsensor", &CSettingDlg::OnToggleGsensor},
        {&m_seiAlarm, kIdSeiAlarm, kIdSeiAlarmLabel, "T_SEIALARM", &CSettingDlg::OnToggleSeiAlarm},
    };
    int top = 122;
    for (const Switch& s : switches) {
        auto* box = new QCheckBox(this);
        box->setObjectName(QString::number(s.id));
        box->setGeometry(kCheckLeft, top, 20, 20);
        auto* label = new QLabel(Lang(s.key), this);
        label->setObjectName(QString::number(s.labelId));
        label->setGeometry(kLabelLeft, top, kWidth - kLabelLeft - 14, 20);
        *s.box = box;
        // The handler is copied into the lambda because the table is gone once this method
        // returns. setChecked does not emit clicked, so filling in the boxes below runs no
        // handler.
        connect(box, &QCheckBox::clicked, this,
                [this, handler = s.handler] { (this->*handler)(); });
        // The image-mode row, hidden below, takes no height, so the play-mode row lands on the
        // same top: 122, 146, 170, 170, 194, 218.
        if (s.id != kIdImageMode) top += kRowHeight;
    }

    // 1. Check values from the settings.
    m_gpsOverlay->setChecked(g_gpsOverlay != 0);
    m_gsensor->setChecked(g_gsensorEnabled != 0);
    m_seiAlarm->setChecked(g_seiAlarm != 0);
    m_convertGps->setChecked(g_convertGps != 0);
    m_imageMode->setChecked(g_videoMode != 0);
    m_playMode->setChecked(g_playMode != 0);
    // 2. Texts.
    setWindowTitle(Lang("T_BackUpPath"));
    m_formatGroup->setTitle(Lang("T_FORMAT"));
    // 3. File type.
    m_formatCombo->addItems({QStringLiteral(".qbv"), QStringLiteral(".avi")});
    // The item index equals the g_backupFormat value; any value but 1 shows ".qbv".
    m_formatCombo->setCurrentIndex(g_backupFormat == 1 ? 1 : 0);
    // 5, 6. The folder, made when it is missing.
    ShowStoredFolder(g_backupPath);
    // 8. The image-mode switch is not offered.
    m_imageMode->hide();
    // No member keeps this label, so it is found by the object name the loop above gave it.
    findChild<QLabel*>(QString::number(kIdImageModeLabel))->hide();
}

void CSettingDlg::OnBrowseBackupPath() {
    BrowseForFolder();
}

void CSettingDlg::OnToggleGpsOverlay() {
    // Flips the stored value instead of reading the box; both agree because the box started from
    // it and each click flips both.
    g_gpsOverlay = g_gpsOverlay == 0 ? 1 : 0;
}

void CSettingDlg::OnToggleConvertGps() {
    g_convertGps = g_convertGps == 0 ? 1 : 0;
    SetGpsOffsetCorrection(g_convertGps != 0);
}

void CSettingDlg::OnToggleGsensor() {
    g_gsensorEnabled = m_gsensor->isChecked() ? 1 : 0;
}

void CSettingDlg::OnToggleSeiAlarm() {
    g_seiAlarm = m_seiAlarm->isChecked() ? 1 : 0;
}

// Asks the restart question; on "no" the box goes back and nothing changes. On "yes" the folder
// and the file type are taken, as the close takes them, and the settings are saved once, when
// the player ends for the restart; a typed folder that was refused (and told) stops the
// restart instead, so that the user can put it right, and the box goes back.
bool CSettingDlg::ConfirmRestart(QCheckBox* box) {
    const int answer =
        platform::ShowMessageBox(this, Lang("messagerestarttoddd"), ProgramCaption(),
                                 platform::PromptButtons::YesNo, platform::PromptIcon::Question);
    // TakeFields runs only after a yes, as || stops at any other answer. The click has already
    // flipped the box, so flipping it again restores it, and setChecked does not bring the
    // question up anew.
    if (answer != platform::kAnswerYes || !TakeFields()) {
        box->setChecked(!box->isChecked());
        return false;
    }
    return true;
}

void CSettingDlg::OnToggleImageMode() {
    if (!ConfirmRestart(m_imageMode)) return;
    g_videoMode = g_videoMode == 0 ? 1 : 0;
    m_restartRequested = true;
    // Ends the dialog without reject(), so OnClose does not take the fields a second time or save.
    QDialog::done(QDialog::Accepted);
}

void CSettingDlg::OnTogglePlayMode() {
    if (!ConfirmRestart(m_playMode)) return;
    // The mode and the channel count change together: 1 goes to 0 with 4 channels, any other value
    // to 1 with 8.
    if (g_playMode == 1) {
        g_playMode = 0;
        g_maxChannels = 4;
    } else {
        g_playMode = 1;
        g_maxChannels = 8;
    }
    m_restartRequested = true;
    QDialog::done(QDialog::Accepted);
}

bool CSettingDlg::TakeFields() {
    QString folder;
    const bool taken = TakeEditedFolder(QStringLiteral("BackUpFile"), &folder);
    // Assigned even when `taken` is false, as `folder` then holds the stored path.
    g_backupPath = folder;
    const QString format = m_formatCombo->currentText();
    if (format == QLatin1String(".qbv")) g_backupFormat = 0;
    if (format == QLatin1String(".avi")) g_backupFormat = 1;
    return taken;
}

void CSettingDlg::OnClose() {
    // A refused folder does not stop the close, so the result is not used.
    TakeFields();
    if (!SaveSettings()) WarnSettingsNotSaved(this, g_settingsPath);
}

void RunSettingDialog(QWidget* parent) {
    CSettingDlg dlg(parent);
    dlg.exec();
    // The flag is read after exec() has returned, so the restart does not begin inside the
    // dialog's event loop.
    if (dlg.RestartRequested() && g_mainDlg) g_mainDlg->RestartPlayer();
}
