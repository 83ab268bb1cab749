// The modal progress dialog of the long jobs (back-ups and exports, cuts, disk clearing). It
// runs on the UI thread and watches one job state (job_state.h) every 100 ms: the bar shows
// the job's counter against its total, and the dialog ends on the job's outcome, with
// "MessageFileComplete" ("MessageFormatFinish" when clearing disks) for a job that was done
// and "MessageJobFailed" for one that failed. Escape and the Cancel button or close box ask
// whether to cancel. A yes to Escape tells the job to stop and the dialog ends when the job
// does; a yes to Cancel or the close box also waits up to 5000 ms for the job's end and then
// ends the dialog as cancelled. Enter does nothing; while clearing disks there is no Cancel
// button and the close box does nothing.
#pragma once

#include <QBasicTimer>
#include <QDialog>
#include <cstdint>
#include <functional>
#include <memory>

#include "shell/progress/job_state.h"

class CSkinButton;
class CSkinProgressCtrl;

class CProgressDlg : public QDialog {
    Q_OBJECT

  public:
    enum Mode { kModeBackup = 1, kModeCut = 2, kModeDiskClear = 3 };
    enum ControlId { kIdBar = 1057, kIdCancel = 1063 };

    explicit CProgressDlg(QWidget* parent = nullptr);
    ~CProgressDlg() override;

    // 1 back-up and export, 2 cut, 3 disk clearing; other values change nothing.
    void SetMode(int mode);
    int Mode() const { return m_mode; }
    // The bar's upper bound; SetJob sets it to the job's total.
    void SetTotal(std::int64_t total);
    void SetJob(std::shared_ptr<shell::JobState> job);
    // The message, with a warning icon, in place of the finished message when the job is
    // done: a job that left out part of what the user chose says what.
    void SetDoneMessage(const QString& text) { m_doneText = text; }

    // Runs the dialog until the job's outcome (after its message has been dismissed) or a
    // confirmed cancel, and gives how it ended: the job's outcome, or Cancelled. Refused,
    // giving Running, without a job or off the UI thread.
    shell::JobOutcome DoModal();
    shell::JobOutcome Outcome() const { return m_outcome; }
    // The program closes while the dialog runs: the job is cancelled as a confirmed Cancel
    // cancels it, without the question (a disk clearing, which cannot stop halfway, is waited
    // for), and the dialog ends. Also while the cancel question is open.
    void EndForExit();

  protected:
    void timerEvent(QTimerEvent* event) override;
    // While it runs, Enter, Escape and Alt are the dialog's before any of its controls (or
    // the main window's key rules) see them: Escape asks whether to cancel, the others do
    // nothing.
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

  private:
    void OnTimer();
    void OnEscape();
    void OnClose();
    bool AskToCancel();
    void CancelConfirmed();
    void EndOnOutcome(shell::JobOutcome outcome);

    std::int64_t m_total = 0;
    CSkinButton* m_cancelButton = nullptr;
    CSkinProgressCtrl* m_bar = nullptr;
    QString m_caption;
    QString m_doneText;
    int m_mode = kModeBackup;
    std::shared_ptr<shell::JobState> m_job;
    QBasicTimer m_timer;
    bool m_asking = false;  // the cancel question, or the wait after a yes, is under way
    bool m_ending = false;
    shell::JobOutcome m_outcome = shell::JobOutcome::Running;
};

namespace shell {

// Runs a job with its progress dialog: a fresh job state of the total (StartJob), work on a
// worker thread (StartJobWorker), and the dialog in the mode on this thread, which must be
// the UI thread (elsewhere nothing runs and the result is Running). Gives DoModal's result.
JobOutcome RunProgressJob(int mode, std::int64_t total, std::function<JobOutcome(JobState&)> work,
                          QWidget* parent = nullptr);

}  // namespace shell

// The progress dialogs' skinned Cancel button ("BtCencel"), under the bar of a dialog 300
// pixels wide and 100 high.
CSkinButton* MakeProgressCancelButton(QWidget* dialog, int id);
