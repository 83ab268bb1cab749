/*
 * Runs a modal loop around one job state and turns the job's outcome into a message and a dialog
 * result. A timer moves the bar and notices the end, while Escape, Cancel and the close box lead
 * to a question whose answer goes back to the job as flags. m_asking and m_ending keep these paths
 * apart, since message boxes and WaitForEnd let UI events in while a handler is still running.
 * SetJob must come before DoModal, which otherwise refuses to run.
 */
#include "shell/progress/progress_dlg.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimerEvent>
#include <QWindow>
#include <algorithm>
#include <limits>

#include "platform/ui_dispatch.h"
#include "platform/user_prompts.h"
#include "shell/controls/page_font.h"
#include "shell/controls/skin_button.h"
#include "shell/lang_text.h"
#include "shell/progress/skin_progress_ctrl.h"

using shell::JobOutcome;

namespace {

constexpr int kTickMs = 100;
constexpr int kCancelWaitMs = 5000;
constexpr int kButtonBitmap = 142;
constexpr int kButtonCells = 5;
const QColor kButtonTextColour(190, 190, 190);

QString ModeTitleKey(int mode) {
    switch (mode) {
        case CProgressDlg::kModeCut:
            return QStringLiteral("T_CutProgressTitle");
        case CProgressDlg::kModeDiskClear:
            return QStringLiteral("T_FormatProgressTitle");
        default:
            return QStringLiteral("T_ProgressTitle");
    }
}

}  // namespace

CProgressDlg::CProgressDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_caption(GetLangText(QStringLiteral("T_ProgressTitle"))) {
    setFixedSize(300, 100);
    setWindowTitle(m_caption);

    m_bar = new CSkinProgressCtrl(this);
    m_bar->setObjectName(QString::number(kIdBar));
    // The bar leaves 12 pixels on either side of the fixed width: 12 + 276 + 12 = 300.
    m_bar->setGeometry(12, 16, 276, 22);
    UseProgressDialogColours(*m_bar);
    m_bar->SetRange(0, m_total);

    m_cancelButton = MakeProgressCancelButton(this, kIdCancel);
    connect(m_cancelButton, &QPushButton::clicked, this, [this] { OnClose(); });
}

CSkinButton* MakeProgressCancelButton(QWidget* dialog, int id) {
    auto* button = new CSkinButton(dialog);
    button->setObjectName(QString::number(id));
    // Centred in a dialog 300 pixels wide: (300 - 80) / 2 = 110. The dialog is the button's parent
    // and so deletes it.
    button->setGeometry(110, 58, 80, 26);
    button->setText(GetLangText(QStringLiteral("BtCencel")));
    button->SetSkin(kButtonBitmap, kButtonCells, 1, 1, 1, 1);
    button->SetSkinFont(shell::MakePageFont());
    button->SetTextColor(kButtonTextColour);
    button->SetPressedTextColor(true, kButtonTextColour);
    return button;
}

CProgressDlg::~CProgressDlg() {
    qApp->removeEventFilter(this);
    m_timer.stop();
}

// Call this before DoModal: Qt hides a window that is already showing when its window flags
// change.
void CProgressDlg::SetMode(int mode) {
    if (mode != kModeBackup && mode != kModeCut && mode != kModeDiskClear) return;
    m_mode = mode;
    m_caption = GetLangText(ModeTitleKey(mode));
    setWindowTitle(m_caption);
    const bool clearing = mode == kModeDiskClear;
    m_cancelButton->setVisible(!clearing);
    setWindowFlag(Qt::WindowCloseButtonHint, !clearing);
}

void CProgressDlg::SetTotal(std::int64_t total) {
    m_total = total;
    m_bar->SetRange(0, total);
}

void CProgressDlg::SetJob(std::shared_ptr<shell::JobState> job) {
    m_job = std::move(job);
    if (m_job) SetTotal(m_job->Total());
}

JobOutcome CProgressDlg::DoModal() {
    if (!m_job || !platform::IsUiThread()) return JobOutcome::Running;
    // The result and both guards start afresh, so nothing left by an earlier run can block the
    // ticks or be returned as this run's outcome.
    m_outcome = JobOutcome::Running;
    m_ending = false;
    m_asking = false;
    m_timer.start(kTickMs, this);
    qApp->installEventFilter(this);
    exec();
    qApp->removeEventFilter(this);
    m_timer.stop();
    return m_outcome;
}

// The filter sits on the whole application, so it first sorts out whose key it is. Qt hands a key
// to the native window as well as to the focused widget, and both count as this dialog's. A
// message box is a window of its own, so its keys pass and the cancel question can be answered
// from the keyboard.
bool CProgressDlg::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease &&
        type != QEvent::ShortcutOverride) {
        return false;
    }
    const auto* widget = qobject_cast<QWidget*>(watched);
    const bool mine = widget ? widget->window() == this : watched == windowHandle();
    if (!mine) return false;
    switch (static_cast<QKeyEvent*>(event)->key()) {
        case Qt::Key_Escape:
            // One stroke arrives as several events; asking only on the press gives one question,
            // while the others are swallowed.
            if (type == QEvent::KeyPress) OnEscape();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:  // Enter never ends the dialog
        case Qt::Key_Alt:
        case Qt::Key_AltGr:
            return true;
        default:
            return false;
    }
}

void CProgressDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId())
        OnTimer();
    else
        QDialog::timerEvent(event);
}

void CProgressDlg::OnTimer() {
    if (!m_job) return;
    // A counter past its total shows a full bar rather than an empty one.
    m_bar->SetPos(std::min(m_job->Progress(), m_total));
    // The question or the wait after it decides how the dialog ends.
    if (m_asking || m_ending) return;
    // The outcome is polled rather than signalled, so a job that ended before the dialog opened is
    // still noticed on the first tick.
    if (m_job->HasEnded()) EndOnOutcome(m_job->Outcome());
}

void CProgressDlg::EndOnOutcome(JobOutcome outcome) {
    // Set before the message box opens, because its event loop would otherwise let a tick or a
    // close request end the dialog a second time.
    m_ending = true;
    m_timer.stop();
    m_outcome = outcome;
    QString key;
    platform::PromptIcon icon = platform::PromptIcon::Information;
    QString text;
    if (outcome == JobOutcome::Done && !m_doneText.isEmpty()) {
        text = m_doneText;
        icon = platform::PromptIcon::Warning;
    } else if (outcome == JobOutcome::Done) {
        key = m_mode == kModeDiskClear ? QStringLiteral("MessageFormatFinish")
                                       : QStringLiteral("MessageFileComplete");
    } else if (outcome == JobOutcome::Failed) {
        key = QStringLiteral("MessageJobFailed");
        icon = platform::PromptIcon::Warning;
    }
    if (!key.isEmpty()) text = GetLangText(key);
    // Aborted: the worker has told the user why; Cancelled: the user knows.
    if (!text.isEmpty())
        platform::ShowMessageBox(this, text, GetLangText(QStringLiteral("MessagePrompt")),
                                 platform::PromptButtons::Ok, icon);
    // The dialog result tells only Done from the rest; callers that need to tell Failed, Cancelled
    // and Aborted apart read m_outcome.
    done(outcome == JobOutcome::Done ? QDialog::Accepted : QDialog::Rejected);
}

bool CProgressDlg::AskToCancel() {
    return platform::ShowMessageBox(this, GetLangText(QStringLiteral("MessageCencelBackUp")),
                                    GetLangText(QStringLiteral("MessageClueOn")),
                                    platform::PromptButtons::YesNo,
                                    platform::PromptIcon::Information) == platform::kAnswerYes;
}

// Reached after a yes in OnClose, and from EndForExit without a question. Once the request is sent
// the result is Cancelled, even if the job finishes its work during the wait.
void CProgressDlg::CancelConfirmed() {
    // A job that ended while the question was open keeps its own outcome.
    if (m_job->HasEnded()) {
        m_asking = false;
        EndOnOutcome(m_job->Outcome());
        return;
    }
    m_job->CancelFromClose();
    // The job's own end, not a signal a former job may have left.
    m_job->WaitForEnd(kCancelWaitMs);
    // The wait may have run out with the worker still busy. The dialog ends all the same, and the
    // worker's own shared_ptr keeps the state alive until it returns.
    m_asking = false;
    m_ending = true;
    m_timer.stop();
    m_outcome = JobOutcome::Cancelled;
    done(QDialog::Rejected);
}

// A yes asks the job to stop and the dialog stays: it ends on the job's own end, so a job that
// cannot stop halfway (clearing a disk) never goes on behind a closed dialog.
void CProgressDlg::OnEscape() {
    if (!m_job || m_asking || m_ending) return;
    m_asking = true;
    // Unlike OnClose, this does not pause the job, so it may end while the question is open. A yes
    // then comes too late, and the next tick reports the job's own outcome.
    if (AskToCancel() && !m_job->HasEnded()) m_job->CancelFromEscape();
    m_asking = false;
}

void CProgressDlg::OnClose() {
    if (!m_job || m_mode == kModeDiskClear || m_asking || m_ending) return;
    // The job may have ended since the last tick; its outcome is then shown at once instead of
    // asking about a job that is over.
    if (m_job->HasEnded()) {
        EndOnOutcome(m_job->Outcome());
        return;
    }
    // Stays set through the question and the wait in CancelConfirmed, so that a tick, Escape or a
    // second close arriving meanwhile does not start another ending.
    m_asking = true;
    // Holds the worker at its next WaitWhilePaused, so the job does not run on past that point
    // while the user decides.
    m_job->SetPaused(true);
    const bool cancel = AskToCancel();
    if (m_ending) return;  // the program's exit ended the dialog while it asked
    if (cancel) {
        CancelConfirmed();
        return;
    }
    m_job->ResumeAfterClose();
    m_asking = false;
}

void CProgressDlg::EndForExit() {
    if (!m_job || m_ending || !isVisible()) return;
    if (m_mode != kModeDiskClear) {
        CancelConfirmed();
        return;
    }
    // The largest int is about 24.8 days in milliseconds, in effect a wait until the clearing
    // ends. No cancel request is sent, and the job's own outcome is kept without a message.
    m_job->WaitForEnd(std::numeric_limits<int>::max());
    m_asking = false;
    m_ending = true;
    m_timer.stop();
    m_outcome = m_job->Outcome();
    done(QDialog::Rejected);
}

void CProgressDlg::closeEvent(QCloseEvent* event) {
    // Only done() ends the dialog; the close box is a request.
    event->ignore();
    OnClose();
}

// QDialog's own ways of dismissing a dialog arrive here; without the override they would close it
// while the job still runs.
void CProgressDlg::reject() {
    OnClose();
}

namespace shell {

JobOutcome RunProgressJob(int mode, std::int64_t total, std::function<JobOutcome(JobState&)> work,
                          QWidget* parent) {
    if (!platform::IsUiThread()) return JobOutcome::Running;
    std::shared_ptr<JobState> job = StartJob(total);
    // The return value can be dropped because a failed start has already set the outcome to
    // Failed, which the dialog reports on its first tick.
    StartJobWorker(job, std::move(work));  // a worker that could not start ends Failed
    CProgressDlg dlg(parent);
    dlg.SetMode(mode);
    dlg.SetJob(job);
    return dlg.DoModal();
}

}  // namespace shell
