/*
 * Follows a picture export by polling its program-wide counters from a timer inside a modal loop;
 * it has no job state and sends nothing back to the export. The dialog ends by accept() when the
 * counts meet or by done() from the Cancel button, because reject() is overridden to do nothing
 * and close events are ignored.
 */
#include "shell/progress/pic_progress_dlg.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QTimerEvent>

#include "platform/ui_dispatch.h"
#include "shell/controls/skin_button.h"
#include "shell/lang_text.h"
#include "shell/progress/job_state.h"
#include "shell/progress/progress_dlg.h"
#include "shell/progress/skin_progress_ctrl.h"

namespace {

constexpr int kTickMs = 100;

}  // namespace

CPicProgressDlg::CPicProgressDlg(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setFixedSize(300, 100);
    setWindowTitle(GetLangText(QStringLiteral("T_ProgressTitle")));
    m_bar = new CSkinProgressCtrl(this);
    m_bar->setObjectName(QString::number(kIdBar));
    m_bar->setGeometry(12, 16, 276, 22);
    UseProgressDialogColours(*m_bar);
    m_bar->SetRange(0, 0);
    CSkinButton* cancel = MakeProgressCancelButton(this, kIdCancel);
    connect(cancel, &QPushButton::clicked, this, [this] {
        m_timer.stop();
        m_cancelled = true;
        done(QDialog::Rejected);
    });
}

CPicProgressDlg::~CPicProgressDlg() {
    m_timer.stop();
}

bool CPicProgressDlg::DoModal() {
    if (!platform::IsUiThread()) return false;
    m_timer.start(kTickMs, this);
    exec();
    m_timer.stop();
    return true;
}

void CPicProgressDlg::timerEvent(QTimerEvent* event) {
    if (event->timerId() == m_timer.timerId())
        OnTimer();
    else
        QDialog::timerEvent(event);
}

void CPicProgressDlg::OnTimer() {
    // Reading and clearing in one exchange keeps a bound that the export stores at the same moment
    // from being lost. SetRange moves the bar back to its lower bound, so SetPos has to follow it.
    const int newRange = g_picExportNewRange.exchange(0);
    if (newRange != 0) m_bar->SetRange(0, newRange);
    const int done = g_picExportDone;
    m_bar->SetPos(done);
    const int total = g_picExportTotal;
    // A total of 0 means none has been set; without that test, 0 done of 0 would end the dialog at
    // once.
    if (total != 0 && total == done) {
        m_timer.stop();
        accept();
    }
}

void CPicProgressDlg::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void CPicProgressDlg::closeEvent(QCloseEvent* event) {
    event->ignore();
}
