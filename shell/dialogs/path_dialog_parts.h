// What the settings and picture-path dialogs share: a folder edit with a skinned browse
// button, and the way out through the close box or Escape, which takes the fields and may keep
// the dialog open for a typed folder that cannot be used, never for the stored one; Enter
// neither ends it nor presses a button.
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
    // Puts the stored folder into the edit and makes it when it is missing (told when that
    // fails).
    void ShowStoredFolder(const QString& path);
    // The edit's folder for the close, as TakeOutputFolder takes it. The stored folder, left as
    // it was, never holds the dialog: when it cannot be used it is told once (at the start or
    // here) and `folder` gets it unchanged.
    bool TakeEditedFolder(const QString& defaultName, QString* folder);

    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;

    QLineEdit* m_pathEdit = nullptr;
    CSkinButton* m_browse = nullptr;

  private:
    QString m_storedFolder;
    bool m_storedFolderTold = false;
};
