// What the settings and picture-path dialogs share: a folder edit with a skinned browse
// button, and the way out through the close box or Escape, which takes the fields and always
// ends the dialog (a folder that cannot be used is told, and the stored one kept); Enter
// neither ends it nor presses a button.
#pragma once

#include <QDialog>

class CSkinButton;
class QLineEdit;

class CPathDialog : public QDialog {
    Q_OBJECT
  public:
    explicit CPathDialog(QWidget* parent);

    // Takes the fields into the settings and saves, as the dialog ends.
    virtual void OnClose() = 0;

  protected:
    // The folder edit and its browse button (bitmap 142 in 5 states, Tahoma 15 / 200).
    void MakePathControls(int editId, int browseId);
    // The folder picker, preselected on the edit's text; the edit gets the chosen folder.
    void BrowseForFolder();
    // Puts the stored folder into the edit and makes it when it is missing (told when that
    // fails).
    void ShowStoredFolder(const QString& path);
    // The edit's folder (an empty text: the program's folder `defaultName`), made ready as
    // PrepareOutputFolder makes it; true when `folder` got it. A text that cannot be used is
    // told once (the path and why; the stored folder perhaps already at the start), and
    // `folder` gets the stored folder unchanged: true when the text was that stored folder,
    // false for a typed one that was dropped.
    bool TakeEditedFolder(const QString& defaultName, QString* folder);

    void reject() override;
    void keyPressEvent(QKeyEvent* event) override;

    QLineEdit* m_pathEdit = nullptr;
    CSkinButton* m_browse = nullptr;

  private:
    // The edit's text whose refusal was told last, so that it is not told twice.
    void NoteTold(const QString& text);

    QString m_storedFolder;
    bool m_told = false;
    QString m_toldText;
};
