// The picture-path dialog: the folder of exported pictures, taken and saved when the dialog
// ends through its close box or Escape; a folder that cannot be used is told and the stored
// one kept.
#pragma once

#include "shell/dialogs/path_dialog_parts.h"

class CSetPicPathDlg : public CPathDialog {
    Q_OBJECT
  public:
    static constexpr int kDialogId = 207;
    static constexpr int kIdPathEdit = 1149;
    static constexpr int kIdBrowse = 1150;

    explicit CSetPicPathDlg(QWidget* parent = nullptr);

    void OnBrowse();
    // Takes the folder and saves as the dialog ends.
    void OnClose() override;
};
