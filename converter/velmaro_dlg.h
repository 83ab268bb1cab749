// The converter's main dialog: source and target paths, language, progress and Convert.
#pragma once

#include <QDialog>
#include <QIcon>
#include <QString>
#include <QStringList>
#include <atomic>
#include <string>
#include <thread>

#include "converter/convert_worker.h"
#include "platform/qt_translations.h"
#include "platform/worker_result.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QRadioButton;

class CVelmaroDlg : public QDialog {
    Q_OBJECT
  public:
    explicit CVelmaroDlg(QWidget* parent = nullptr);
    ~CVelmaroDlg() override;

    int language() const { return m_language; }
    bool IsConverting() const { return m_worker.joinable(); }
    // The checks of the target (Convert's, the chooser's) still wait for its disk.
    bool CheckingTarget() const { return m_targetCheck.Running() || m_chosenCheck.Running(); }
    QIcon OnQueryDragIcon() const { return m_icon; }

    // The dropped files' paths; the first one is taken.
    void OnDropFiles(const QStringList& paths);
    // System commands 16 to 31 open the About dialog.
    void OnSysCommand(int command);

    void OnBrowseSource();
    void OnBrowseTarget();
    void OnLanguageChs() { SetLanguage(0); }
    void OnLanguageCht() { SetLanguage(1); }
    void OnLanguageEng() { SetLanguage(2); }
    void OnConvert();
    // A quit signal: closes as the close box does, without asking; a conversion that runs is
    // stopped and its unfinished AVI deleted.
    void OnQuitSignal();
    // What the last conversion's worker returned, once it has ended.
    int LastWorkerCode() const { return m_workerCode; }

  protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    // Escape and the close box: during a conversion they ask first.
    void reject() override;

  private:
    friend int ConvertThreadProc(CVelmaroDlg* dialog);

    // The dialog's messages from its check workers (platform's WorkerResult).
    static constexpr UINT kTargetCheckedMessage = WM_USER + 1;
    static constexpr UINT kChosenCheckedMessage = WM_USER + 2;
    // What Convert's checks found of the target, asked with the two paths.
    struct TargetCheck {
        QString source;
        QString target;
        ConvertResult refused = ConvertResult::Finished;
        int systemError = 0;
        bool exists = false;
        bool sameFile = false;
    };
    // Whether the file chosen in the target chooser was there.
    struct ChosenTarget {
        QString path;
        bool exists = false;
    };

    void OnTargetChecked(const TargetCheck& check);
    void OnChosenTargetChecked(const ChosenTarget& chosen);

    void OnInitDialog();
    void SetLanguage(int language);
    void SetDerivedTarget(const QString& source);
    void StopConversion();
    // Stops a running conversion; its unfinished AVI goes with it.
    void AbandonConversion();
    void OnConvertEnded(ConvertResult result);
    void ShowMessage(const QString& text);
    bool AskYesNo(const QString& text);

    int m_language = 0;
    QIcon m_icon;
    QProgressBar* m_progress = nullptr;
    QLineEdit* m_sourceEdit = nullptr;
    QLineEdit* m_targetEdit = nullptr;
    QLabel* m_sourceLabel = nullptr;
    QLabel* m_targetLabel = nullptr;
    QLabel* m_languageLabel = nullptr;
    QPushButton* m_browseSource = nullptr;
    QPushButton* m_browseTarget = nullptr;
    QPushButton* m_convert = nullptr;

    // Handed to the worker when Convert is pressed; the worker touches no widget.
    std::wstring m_sourcePath;
    std::wstring m_targetPath;
    std::atomic<bool> m_stop{false};
    std::thread m_worker;
    // The last worker's result: written by the worker, read after it was joined.
    int m_workerCode = 0;
    ConvertResult m_result = ConvertResult::Finished;
    ConvertReach m_reach;
    // The target the chooser already asked about replacing; Convert does not ask again.
    QString m_confirmedTarget;
    platform::WorkerResult<TargetCheck> m_targetCheck;
    platform::WorkerResult<ChosenTarget> m_chosenCheck;
    bool m_quitting = false;             // a quit signal closes without asking
    bool m_askingToStop = false;         // the close box's question is open
    bool m_closing = false;              // the window has gone: a conversion's end tells nothing
    platform::QtTranslations m_qtTexts;  // Qt's own texts, in the window's language
};

// The conversion worker: converts the dialog's two paths, reporting progress and the end to
// the UI thread. 0 when it converted every frame or was stopped, -1 when it failed (a file
// that could not be opened, a failed write, a recording that gave fewer frames than it holds).
int ConvertThreadProc(CVelmaroDlg* dialog);

// The program icon, drawn in code.
QIcon VelmaroIcon();
