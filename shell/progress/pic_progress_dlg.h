// The picture export's modal progress dialog: a bar that follows g_picExportDone against the
// range the export sets through g_picExportNewRange, ending once g_picExportTotal pictures
// are done. It has no close box and ignores Escape; its Cancel button ends it at once, so
// that an export held by a disk that hangs never holds the window (the export is then told
// to stop by its starter and left to end by itself).
#pragma once

#include <QBasicTimer>
#include <QDialog>

class CSkinProgressCtrl;

class CPicProgressDlg : public QDialog {
    Q_OBJECT

  public:
    enum ControlId { kIdBar = 1151, kIdCancel = 1063 };

    explicit CPicProgressDlg(QWidget* parent = nullptr);
    ~CPicProgressDlg() override;

    // Returns when the export is done or cancelled; refused (false at once) off the UI
    // thread.
    bool DoModal();
    // The dialog was left by its Cancel button before the export was done.
    bool Cancelled() const { return m_cancelled; }

  protected:
    void timerEvent(QTimerEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override {}

  private:
    void OnTimer();

    CSkinProgressCtrl* m_bar = nullptr;
    QBasicTimer m_timer;
    bool m_cancelled = false;
};
