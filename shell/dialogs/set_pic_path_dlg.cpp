/*
 * Lets the user edit g_picturePath through the folder controls and checks of CPathDialog, and
 * saves the settings on the way out.
 */
#include "shell/dialogs/set_pic_path_dlg.h"

#include <QLineEdit>

#include "shell/dialogs/output_folder.h"
#include "shell/lang_text.h"
#include "shell/settings.h"

CSetPicPathDlg::CSetPicPathDlg(QWidget* parent) : CPathDialog(parent) {
    setObjectName(QString::number(kDialogId));
    setFixedSize(380, 56);
    MakePathControls(kIdPathEdit, kIdBrowse);
    setWindowTitle(GetLangText(QStringLiteral("BtSetPicPath")));
    ShowStoredFolder(g_picturePath);
}

void CSetPicPathDlg::OnBrowse() {
    BrowseForFolder();
}

void CSetPicPathDlg::OnClose() {
    QString folder;
    // The result can be ignored: `folder` is filled either way, with the stored path when the text
    // is refused.
    TakeEditedFolder(QStringLiteral("PictureFile"), &folder);
    g_picturePath = folder;
    if (!SaveSettings()) WarnSettingsNotSaved(this, g_settingsPath);
}
