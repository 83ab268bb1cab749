// What the settings and picture-path dialogs share: a folder edit with a skinned browse
// button, and the way out through the close box or Escape, which takes the fields and always
// ends the dialog (a folder that cannot be used is told, and the stored one kept); Enter
// neither ends it nor presses a button. The folder's checks ask its disk on a worker: the
// dialog shows a busy cursor meanwhile and stays usable at its start; the way out waits for
// the answer, at most as long as the drive probe waits for a volume, and a folder whose disk
// has not answered by then is told so and left as a refused one is.
#pragma once

#include <QDialog>
#include <QString>
#include <atomic>
#include <memory>
#include <optional>

#include "platform/worker_result.h"
#include "shell/dialogs/output_folder.h"

class CSkinButton;
class QEventLoop;
class QLineEdit;
class QTimer;

// What a worker found of a dialog's folder.
struct FolderAnswer {
    bool ready = false;
    QString folder;  // the cleaned path, when ready
    FolderRefusal why = FolderRefusal::CannotCreate;
};

class CPathDialog : public QDialog {
    Q_OBJECT
  public:
    explicit CPathDialog(QWidget* parent);
    ~CPathDialog() override;

    // Takes the fields into the settings and saves, as the dialog ends.
    virtual void OnClose() = 0;

  protected:
    // The folder edit and its browse button (bitmap 142 in 5 states, Tahoma 15 / 200).
    void MakePathControls(int editId, int browseId);
    // The folder picker, preselected on the edit's text; the edit gets the chosen folder.
    void BrowseForFolder();
    // Puts the stored folder into the edit and makes it, beside the window, when it is
    // missing (told when that fails or its disk does not answer).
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
    // Starts `work` on the check's worker, with the busy cursor and the bound's timer; any
    // earlier check is left. `work` gets the flag that tells it it was left.
    bool StartCheck(std::function<FolderAnswer(const std::atomic<bool>& left)> work);
    void LeaveCheck();
    void OnFolderChecked(const FolderAnswer& answer);
    void OnCheckUnanswered();
    // Prepares `wanted` on the worker and waits for it (the window repaints, user input waits);
    // nothing when its disk did not answer within the bound.
    std::optional<FolderAnswer> PrepareAndWait(const QString& wanted);

    platform::WorkerResult<FolderAnswer> m_check;
    std::shared_ptr<std::atomic<bool>> m_checkLeft;  // the running check's, shared with it
    QTimer* m_checkBound = nullptr;
    QEventLoop* m_takeLoop = nullptr;  // set while the way out waits for its check
    std::optional<FolderAnswer> m_takeAnswer;
    QString m_storedFolder;
    bool m_told = false;
    QString m_toldText;
};
