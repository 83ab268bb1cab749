// What the settings and picture-path dialogs share: a folder edit with a skinned browse
// button, and the way out through the close box or Escape, which takes the fields and may keep
// the dialog open; Enter neither ends it nor presses a button.
#pragma once

#include <QDialog>

class CSkinButton;
class QLineEdit;

class CPathDialog : public QDialog {
    Q_OBJECT
  public:
    explicit CPathDialog(QWidget* parent);

    // Takes the fields into the settings and saves; false keeps the dialog open.
    virtual bool OnClose() = 0;

  protected:
    // The folder edit and its browse button (bitmap 142 in 5 states, Tahoma 15 / 200).
    void MakePathControls(int editId, int browseId);
    // The folder picker, preselected on the edit's text; the edit gets the chosen folder.
    void BrowseForFolder();

    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;

    QLineEdit* m_pathEdit = nullptr;
    CSkinButton* m_browse = nullptr;
};
