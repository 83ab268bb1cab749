// The settings dialog: the back-up folder and file type, taken when the dialog ends, and the
// player's switches, which act at once. A confirmed change of the channel (or image) mode ends
// the dialog and restarts the player. There is no OK or Cancel: the close box and Escape end
// it through OnClose.
#pragma once

#include "shell/dialogs/path_dialog_parts.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;

class CSettingDlg : public CPathDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 165;
    enum ControlId {
        kIdPathEdit = 1061,
        kIdBrowse = 1062,
        kIdFormatCombo = 1076,
        kIdFormatGroup = 1077,
        kIdGpsOverlay = 1109,
        kIdGpsOverlayLabel = 1110,
        kIdConvertGpsLabel = 1111,
        kIdConvertGps = 1112,
        kIdImageMode = 1113,
        kIdImageModeLabel = 1114,
        kIdPlayMode = 1122,
        kIdPlayModeLabel = 1123,
        kIdGsensor = 1152,
        kIdGsensorLabel = 1153,
        kIdSeiAlarm = 1154,
        kIdSeiAlarmLabel = 1155,
    };

    explicit CSettingDlg(QWidget* parent = nullptr);

    void OnBrowseBackupPath();
    void OnToggleGpsOverlay();
    void OnToggleConvertGps();
    void OnToggleImageMode();
    void OnTogglePlayMode();
    void OnToggleGsensor();
    void OnToggleSeiAlarm();
    // Takes the folder and the file type and saves as the dialog ends; a folder that cannot be
    // used is told and the stored one kept.
    void OnClose() override;

    // True once a mode change was confirmed: the caller restarts the player.
    bool RestartRequested() const { return m_restartRequested; }

  private:
    void OnInitDialog();
    // The folder and the file type into the settings; false when a typed folder was refused
    // (told, and the stored one kept).
    bool TakeFields();
    bool ConfirmRestart(QCheckBox* box);

    QComboBox* m_formatCombo = nullptr;
    QGroupBox* m_formatGroup = nullptr;
    QCheckBox* m_gpsOverlay = nullptr;
    QCheckBox* m_convertGps = nullptr;
    QCheckBox* m_imageMode = nullptr;
    QCheckBox* m_playMode = nullptr;
    QCheckBox* m_gsensor = nullptr;
    QCheckBox* m_seiAlarm = nullptr;
    bool m_restartRequested = false;
};

// The search page's Setting button: runs the dialog modally and, after a confirmed mode
// change, asks the main dialog to restart the player once the dialog has ended.
void RunSettingDialog(QWidget* parent);
